#pragma once
// A timeline of tweens and callbacks played as one tween.
//
//   auto s = Sequence::Create();
//   s->Append(Tweens::DOMove(t, a, 1.f))->AppendCallback(fn)->Join(...)->AppendInterval(0.5f);
//
// Append places at the current end, Join at the start of the last appended item, Insert at a given
// time. A tween handed to a sequence leaves the manager and is played by the sequence only (its
// own delay counts as part of its length; an endless loop inside a sequence plays once). When one
// frame crosses several items, their callbacks run in timeline order (insertion order on ties).
// Restart loops rewind every item to its start values; Yoyo loops play the timeline backwards on
// odd loops (inserted callbacks run on forward passes only). A sequence's default ease is Linear.
#include <vector>

#include "platform/tween/Tween.h"

namespace Engine {

class Sequence final : public Tween {
public:
    // An empty, playing sequence (held by the tween manager like any tween).
    static SequencePtr Create();

    GR_TWEEN_CHAIN(Sequence)

    SequencePtr Append(const TweenPtr& t);
    SequencePtr Join(const TweenPtr& t);
    SequencePtr Insert(float atSeconds, const TweenPtr& t);
    SequencePtr AppendInterval(float seconds);
    SequencePtr AppendCallback(TweenCallback fn);
    SequencePtr InsertCallback(float atSeconds, TweenCallback fn);

    Sequence(); // use Create

protected:
    void Render(float p, bool forward) override;
    void LoopEnded(int loop, bool forward) override;
    void Rewind() override;

private:
    struct Item {
        TweenPtr tween;        // null for a callback
        TweenCallback callback;
        double start = 0;
        double end = 0;
        bool done = false;     // played to its end (or fired) in this loop
    };
    void Place(const TweenPtr& t, double at);
    void AddBound(double b);
    void SeekForward(double to);
    void SeekBackward(double to);
    void RenderAt(double at);
    void ResetItems();

    std::vector<Item> _items;
    std::vector<double> _bounds; // sorted item start/end times, where a frame is split
    double _lastAppendStart = 0;
    double _pos = -1;            // timeline position shown; -1 = before the start of this loop
};

} // namespace Engine
