#pragma once
// A virtual camera: a pose (and field of view) computed every frame from an optional follow target
// (with an offset in the target's space) and an optional look-at target. The CameraBrain on the real
// camera takes the pose of the live virtual camera: the enabled one of highest priority, the most
// recently enabled on ties. Switching worlds is enabling one virtual camera and disabling another.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace Engine {

class Camera;

class VirtualCamera : public Component {
public:
    VirtualCamera();
    ~VirtualCamera() override;

    Transform* follow() const { return _follow.Get(); }
    void SetFollow(Transform* t) { _follow = Ref<Transform>(t); }
    Transform* lookAt() const { return _lookAt.Get(); }
    void SetLookAt(Transform* t) { _lookAt = Ref<Transform>(t); }
    // Offset from the follow target, in the target's space (or world space when off).
    Vector3 followOffset() const { return _offset; }
    void SetFollowOffset(const Vector3& o) { _offset = o; }
    bool offsetInTargetSpace() const { return _targetSpace; }
    void SetOffsetInTargetSpace(bool on) { _targetSpace = on; }
    // Seconds to close about 63% of the gap to the wanted position (0 = rigid).
    float positionDamping() const { return _damping; }
    void SetPositionDamping(float s) { _damping = s < 0 ? 0 : s; }
    float fieldOfView() const { return _fov; }
    void SetFieldOfView(float f) { _fov = f; }
    int priority() const { return _priority; }
    void SetPriority(int p) { _priority = p; }
    // When this camera goes live the brain cuts to it instead of blending: for cameras that stand
    // somewhere else entirely (another world's copy of the track), where a blend would fly the
    // camera through the empty space between them.
    bool cutsIn() const { return _cutIn; }
    void SetCutIn(bool on) { _cutIn = on; }

    // Updates this camera's own transform to its wanted pose (the brain calls this each frame).
    void UpdatePose(float deltaTime);
    // True while enabled and active.
    bool isLive() const { return isActiveAndEnabled() && !IsDestroyed(); }
    long activationStamp() const { return _stamp; }

    void OnEnable() override;
    // The virtual camera the brain follows now, or null.
    static VirtualCamera* Live();

private:
    Ref<Transform> _follow, _lookAt;
    Vector3 _offset{0, 3, -6};
    bool _targetSpace = true;
    float _damping = 0, _fov = 60;
    int _priority = 10;
    long _stamp = 0;
    bool _placed = false;
    bool _cutIn = false;
};

// On the real camera: copies the live virtual camera's pose and field of view every frame (after
// LateUpdate), blending over `blendTime` seconds when the live camera changes.
class CameraBrain : public Component {
public:
    float blendTime() const { return _blend; }
    void SetBlendTime(float s) { _blend = s < 0 ? 0 : s; }
    bool ignoreTimeScale() const { return _unscaled; }
    void SetIgnoreTimeScale(bool on) { _unscaled = on; }
    VirtualCamera* activeVirtualCamera() const { return _active.Get(); }
    bool isBlending() const { return _blendLeft > 0; }

    // One brain step (the frame loop runs it after LateUpdate).
    void ManualUpdate(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<VirtualCamera> _active;
    float _blend = 0.5f, _blendLeft = 0;
    bool _unscaled = false;
    Vector3 _fromPos{0};
    Quaternion _fromRot{1, 0, 0, 0};
    float _fromFov = 60;
    int _hook = 0;
};

} // namespace Engine
