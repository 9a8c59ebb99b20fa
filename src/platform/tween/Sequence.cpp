/*
 * Plays tweens and callbacks along one timeline. The adding methods fill the items, the sorted
 * bounds and the total duration; Render turns progress into a timeline time and moves _pos there.
 * Going forward it stops at each bound on the way, going backward it walks the items in reverse.
 * LoopEnded completes a pass and prepares the next. Played items can run user code that kills the
 * sequence, so the seeking code checks _killed after each one and stops.
 */
#include "platform/tween/Sequence.h"

#include <algorithm>

#include "platform/core/Debug.h"

namespace Engine {

namespace {
constexpr double kEps = 1e-9; // absorbs float drift of summed frame times at item boundaries
}

SequencePtr Sequence::Create() {
    auto s = std::make_shared<Sequence>();
    Track(s);
    return s;
}

Sequence::Sequence() { _ease = Ease::Linear; }

// Keeps the list sorted and free of equal values, so the binary search in SeekForward works and no
// time is visited twice.
void Sequence::AddBound(double b) {
    auto it = std::lower_bound(_bounds.begin(), _bounds.end(), b);
    if (it == _bounds.end() || *it != b) _bounds.insert(it, b);
}

void Sequence::Place(const TweenPtr& t, double at) {
    // A tween has at most one owner. A refused tween is only logged; the calling method still
    // returns the sequence, so a chain goes on.
    if (!t || t->_killed || t->_owner || t.get() == this) {
        Debug::LogError("Sequence: a tween that is killed, null or already in a sequence can't be added");
        return;
    }
    t->_owner = this;
    MarkManagerDirty(); // it leaves the manager's list
    // Must come before FullDuration is read, because the item's end is fixed from it here.
    if (t->_loops < 0) t->_loops = 1;
    Item item;
    item.tween = t;
    item.start = std::max(0.0, at);
    item.end = item.start + t->FullDuration();
    _items.push_back(std::move(item));
    _duration = std::max(_duration, _items.back().end);
    AddBound(_items.back().start);
    AddBound(_items.back().end);
}

SequencePtr Sequence::Append(const TweenPtr& t) {
    // Saved before Place extends the duration. After appending 1 s and then 2 s it is 1, so a Join
    // starts alongside the second tween.
    _lastAppendStart = _duration;
    Place(t, _duration);
    return Me<Sequence>();
}

SequencePtr Sequence::Join(const TweenPtr& t) {
    Place(t, _lastAppendStart);
    return Me<Sequence>();
}

SequencePtr Sequence::Insert(float at, const TweenPtr& t) {
    Place(t, at);
    return Me<Sequence>();
}

SequencePtr Sequence::AppendInterval(float seconds) {
    // A gap is only extra duration, without an item; the next Append starts after it. Zero or
    // negative values are ignored.
    if (seconds > 0) _duration += seconds;
    return Me<Sequence>();
}

// Leaves _lastAppendStart alone, so a Join after a callback still starts with the last appended
// tween.
SequencePtr Sequence::AppendCallback(TweenCallback fn) { return InsertCallback(static_cast<float>(_duration), std::move(fn)); }

SequencePtr Sequence::InsertCallback(float at, TweenCallback fn) {
    Item item;
    item.callback = std::move(fn);
    // A callback is an item of zero length; a negative time becomes 0, and a time past the end
    // extends the sequence.
    item.start = item.end = std::max(0.0, static_cast<double>(at));
    _items.push_back(std::move(item));
    _duration = std::max(_duration, _items.back().start);
    AddBound(_items.back().start);
    return Me<Sequence>();
}

void Sequence::ResetItems() {
    for (auto& it : _items) it.done = false;
}

// Plays each unfinished item that has started by this time, in insertion order, which settles ties
// between items at the same time.
void Sequence::RenderAt(double at) {
    // Indexes, not references: a callback may append to this very sequence.
    for (size_t i = 0; i < _items.size(); ++i) {
        if (_items[i].done || _items[i].start > at + kEps) continue;
        if (!_items[i].tween) {
            _items[i].done = true;
            // Copied out, since an append made by the callback can reallocate the items while it
            // runs. The item is marked done first, so it can't fire twice.
            TweenCallback cb = _items[i].callback;
            if (cb) cb();
            if (_killed) return;
            continue;
        }
        TweenPtr t = _items[i].tween;
        if (t->_killed) { _items[i].done = true; continue; }
        double len = _items[i].end - _items[i].start;
        double local = std::clamp(at - _items[i].start, 0.0, len);
        // An item ending at 0.3 counts as finished at 0.2999999999, and is then shown at its full
        // length rather than a hair short.
        if (at + kEps >= _items[i].end) {
            _items[i].done = true;
            local = len;
        }
        t->_elapsed = local;
        t->GotoElapsed(local);
        if (_killed) return;
    }
}

// From 0.5 to 2.5 with bounds 0, 1, 2 and 3 it renders at 1, 2 and then 2.5. The bound equal to
// _pos is skipped as already shown; a _pos of -1 lets items at time 0 play.
void Sequence::SeekForward(double to) {
    // Stop at every item boundary on the way, so that callbacks run in timeline order.
    for (size_t i = std::upper_bound(_bounds.begin(), _bounds.end(), _pos) - _bounds.begin();
         i < _bounds.size() && _bounds[i] < to; ++i) {
        _pos = _bounds[i];
        RenderAt(_pos);
        if (_killed) return;
    }
    _pos = to;
    RenderAt(to);
}

// Reverse order lets earlier items write last, so where two tweens drive the same value the
// earlier one's start wins. Callbacks are skipped and keep their done flag.
void Sequence::SeekBackward(double to) {
    for (size_t k = _items.size(); k-- > 0;) {
        if (!_items[k].tween || _items[k].start > _pos + kEps) continue;
        TweenPtr t = _items[k].tween;
        if (t->_killed) continue;
        double local = std::clamp(to - _items[k].start, 0.0, _items[k].end - _items[k].start);
        // Cleared so that a later forward move plays this tween again.
        _items[k].done = false;
        if (local <= t->_delay) {
            t->Rewind();
        } else {
            t->_completeFired = false;
            t->_elapsed = local;
            t->GotoElapsed(local);
        }
        if (_killed) return;
    }
    _pos = to;
}

void Sequence::Render(float p, bool) {
    double target = static_cast<double>(EaseEvaluate(_ease, p)) * _duration;
    if (p >= 1.f) target = _duration;
    // With an ease that overshoots, the target can fall while p still rises, so the direction is
    // taken from the position and not from the forward flag.
    if (target >= _pos) SeekForward(target);
    else SeekBackward(target);
}

void Sequence::LoopEnded(int, bool forward) {
    // Finishes the pass first, so items between the last rendered position and the end are not
    // dropped.
    if (forward) SeekForward(_duration);
    else SeekBackward(0);
    if (_killed) return;
    if (_loopType == LoopType::Restart) {
        for (size_t k = _items.size(); k-- > 0;)
            if (_items[k].tween && !_items[k].tween->_killed) _items[k].tween->Rewind();
        // Back before time 0, so items starting at 0 play again. A Yoyo loop keeps its position
        // and runs back from there.
        _pos = -1;
    }
    ResetItems();
}

// Unlike the Restart branch of LoopEnded, this plays nothing to its end first, and it resets the
// counters as well.
void Sequence::Rewind() {
    for (size_t k = _items.size(); k-- > 0;)
        if (_items[k].tween && !_items[k].tween->_killed) _items[k].tween->Rewind();
    ResetItems();
    _pos = -1;
    ResetCounters();
}

} // namespace Engine
