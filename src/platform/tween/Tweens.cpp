/*
 * Builds ready-made tweens that move, rotate, scale or recolour an object by wrapping its
 * accessors in a getter and setter for Tween::To, which hands the tween to the manager at once.
 * The start value is read when the tween first leaves its delay, so motion begins from the state
 * at that moment. The lambdas hold a Ref and test it before use, while SetTarget ties the tween to
 * the object for killing. World and local variants share a helper, told apart by a flag or an
 * accessor pair.
 */
#include "platform/tween/Tweens.h"

#include <memory>

#include "platform/core/Transform.h"

namespace Engine::Tweens {

namespace {
// A float tween of one component of a vector read and written through `get`/`set`.
template <class Get, class Set>
TweenerPtr<float> Axis(Transform* t, int axis, float to, float duration, bool snapping, Get get, Set set) {
    Ref<Transform> r(t);
    auto tw = Tween::To([r, axis, get] { return r ? get(*r.Get())[axis] : 0.f; },
                        [r, axis, get, set](float v) {
                            // Step checks the target, but Complete, Goto and Restart can render
                            // without that check, so a destroyed transform has to be caught here
                            // too.
                            if (!r) return;
                            // The whole vector is read again on each update and only one component
                            // replaced, so DOMoveX and DOMoveY can run together on one transform
                            // without undoing each other.
                            Vector3 p = get(*r.Get());
                            p[axis] = v;
                            set(*r.Get(), p);
                        },
                        to, duration);
    tw->SetTarget(t)->SetSnapping(snapping);
    return tw;
}
Vector3 WorldPos(const Transform& t) { return t.position(); }
void SetWorldPos(Transform& t, const Vector3& p) { t.SetPosition(p); }
Vector3 LocalPos(const Transform& t) { return t.localPosition(); }
void SetLocalPos(Transform& t, const Vector3& p) { t.SetLocalPosition(p); }

TweenerPtr<Vector3> Move(Transform* t, const Vector3& to, float duration, bool snapping, bool local) {
    Ref<Transform> r(t);
    auto tw = Tween::To([r, local] { return r ? (local ? r->localPosition() : r->position()) : Vector3(0); },
                        [r, local](const Vector3& v) {
                            if (!r) return;
                            if (local) r->SetLocalPosition(v);
                            else r->SetPosition(v);
                        },
                        to, duration);
    tw->SetTarget(t)->SetSnapping(snapping);
    return tw;
}

// Mixes the three Euler angles separately, as plain numbers. Outside Fast mode the end angles are
// used as given, so 0 to 720 makes two full turns.
TweenerPtr<Vector3> Rotate(Transform* t, const Vector3& to, float duration, RotateMode mode, bool local) {
    Ref<Transform> r(t);
    auto tw = Tween::To([r, local] { return r ? (local ? r->localEulerAngles() : r->eulerAngles()) : Vector3(0); },
                        [r, local](const Vector3& e) {
                            if (!r) return;
                            if (local) r->SetLocalEulerAngles(e);
                            else r->SetEulerAngles(e);
                        },
                        to, duration);
    if (mode == RotateMode::Fast)
        tw->SetPrepare([](Vector3& start, Vector3& end) {
            // Runs in Startup, once the start angles are known. Each end angle becomes the
            // equivalent one nearest to the start: from 350 to 10, DeltaAngle gives 20 and the end
            // becomes 370, a turn of 20 degrees forward instead of 340 back.
            for (int i = 0; i < 3; ++i) end[i] = start[i] + Mathf::DeltaAngle(start[i], end[i]);
        });
    tw->SetTarget(t);
    return tw;
}

// Mixed with glm::slerp, which takes the shorter arc, so a turn of more than 180 degrees needs
// Rotate with a mode other than Fast.
TweenerPtr<Quaternion> RotateQ(Transform* t, const Quaternion& to, float duration, bool local) {
    Ref<Transform> r(t);
    auto tw = Tween::To([r, local] { return r ? (local ? r->localRotation() : r->rotation()) : Quaternion(1, 0, 0, 0); },
                        [r, local](const Quaternion& q) {
                            if (!r) return;
                            if (local) r->SetLocalRotation(q);
                            else r->SetRotation(q);
                        },
                        to, duration);
    tw->SetTarget(t);
    return tw;
}

TweenerPtr<float> Path(Transform* t, std::vector<Vector3> waypoints, float duration, PathType type, int resolution,
                       bool local) {
    Ref<Transform> r(t);
    // Shared between the setter and the prepare step: the point that Prepend adds must be visible
    // to PointAt, which separate copies would not allow.
    auto path = std::make_shared<TweenPath>(std::move(waypoints), type, resolution);
    // The animated value is the fraction of the path's length, so the ease shapes progress along
    // it. PointAt limits it to 0..1, so an overshooting ease rests at the path's ends.
    auto tw = Tween::To([] { return 0.f; },
                        [r, path, local](float p) {
                            if (!r) return;
                            Vector3 v = path->PointAt(p);
                            if (local) r->SetLocalPosition(v);
                            else r->SetPosition(v);
                        },
                        1.f, duration);
    // Startup runs this once, after the delay, so the path begins where the transform stands then
    // and a Restart does not add a second point. With no waypoints, the path is that single point.
    tw->SetPrepare([r, path, local](float&, float&) {
        if (r) path->Prepend(local ? r->localPosition() : r->position());
    });
    tw->SetTarget(t);
    return tw;
}
} // namespace

TweenerPtr<Vector3> DOMove(Transform* t, const Vector3& to, float d, bool s) { return Move(t, to, d, s, false); }
TweenerPtr<float> DOMoveX(Transform* t, float to, float d, bool s) { return Axis(t, 0, to, d, s, WorldPos, SetWorldPos); }
TweenerPtr<float> DOMoveY(Transform* t, float to, float d, bool s) { return Axis(t, 1, to, d, s, WorldPos, SetWorldPos); }
TweenerPtr<float> DOMoveZ(Transform* t, float to, float d, bool s) { return Axis(t, 2, to, d, s, WorldPos, SetWorldPos); }
TweenerPtr<Vector3> DOLocalMove(Transform* t, const Vector3& to, float d, bool s) { return Move(t, to, d, s, true); }
TweenerPtr<float> DOLocalMoveX(Transform* t, float to, float d, bool s) { return Axis(t, 0, to, d, s, LocalPos, SetLocalPos); }
TweenerPtr<float> DOLocalMoveY(Transform* t, float to, float d, bool s) { return Axis(t, 1, to, d, s, LocalPos, SetLocalPos); }
TweenerPtr<float> DOLocalMoveZ(Transform* t, float to, float d, bool s) { return Axis(t, 2, to, d, s, LocalPos, SetLocalPos); }

TweenerPtr<Vector3> DORotate(Transform* t, const Vector3& e, float d, RotateMode m) { return Rotate(t, e, d, m, false); }
TweenerPtr<Vector3> DOLocalRotate(Transform* t, const Vector3& e, float d, RotateMode m) { return Rotate(t, e, d, m, true); }
TweenerPtr<Quaternion> DORotateQuaternion(Transform* t, const Quaternion& q, float d) { return RotateQ(t, q, d, false); }
TweenerPtr<Quaternion> DOLocalRotateQuaternion(Transform* t, const Quaternion& q, float d) { return RotateQ(t, q, d, true); }

TweenerPtr<Vector3> DOScale(Transform* t, const Vector3& to, float duration) {
    Ref<Transform> r(t);
    auto tw = Tween::To([r] { return r ? r->localScale() : Vector3(1); },
                        [r](const Vector3& v) { if (r) r->SetLocalScale(v); }, to, duration);
    tw->SetTarget(t);
    return tw;
}
TweenerPtr<Vector3> DOScale(Transform* t, float to, float duration) { return DOScale(t, Vector3(to), duration); }

TweenerPtr<float> DOPath(Transform* t, std::vector<Vector3> w, float d, PathType type, int res) {
    return Path(t, std::move(w), d, type, res, false);
}
TweenerPtr<float> DOLocalPath(Transform* t, std::vector<Vector3> w, float d, PathType type, int res) {
    return Path(t, std::move(w), d, type, res, true);
}

TweenerPtr<Color> DOColor(const Object* target, std::function<Color()> get, std::function<void(const Color&)> set,
                          const Color& to, float duration) {
    Ref<Object> r(const_cast<Object*>(target));
    // A null Ref can mean that no target was given or that it has been destroyed. This flag
    // separates the two: without a target the accessors are still called, with a destroyed one
    // they are not.
    bool hasTarget = target != nullptr;
    auto tw = Tween::To([r, hasTarget, get] { return (!hasTarget || r) && get ? get() : Color(); },
                        [r, hasTarget, set](const Color& c) { if ((!hasTarget || r) && set) set(c); }, to, duration);
    tw->SetTarget(target);
    return tw;
}

TweenerPtr<float> DOFade(const Object* target, std::function<Color()> get, std::function<void(const Color&)> set,
                         float toAlpha, float duration) {
    Ref<Object> r(const_cast<Object*>(target));
    bool hasTarget = target != nullptr;
    auto tw = Tween::To([r, hasTarget, get] { return (!hasTarget || r) && get ? get().a : 0.f; },
                        [r, hasTarget, get, set](float a) {
                            if ((hasTarget && !r) || !get || !set) return;
                            // Reading the colour afresh keeps whatever red, green and blue hold
                            // now; a copy taken at the start would undo colour changes made during
                            // the fade.
                            Color c = get();
                            c.a = a;
                            set(c);
                        },
                        toAlpha, duration);
    tw->SetTarget(target);
    return tw;
}

SequencePtr NewSequence() { return Sequence::Create(); }

} // namespace Engine::Tweens
