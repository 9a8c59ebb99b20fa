/*
 * Picks the live virtual camera and drives the real camera from it. Virtual cameras register
 * themselves in a list kept per run, and each enable takes a new stamp that settles priority ties.
 * Every brain step asks Live for the winner, starts a blend or a cut if it changed, updates that
 * camera's pose and then writes the result to the brain's own transform and Camera.
 */
#include "platform/vcam/VirtualCamera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/render/Camera.h"
#include "platform/time/Time.h"

namespace Engine {

namespace {
// The run's virtual cameras and the count of cameras come live (Engine::RunState).
struct Cameras {
    // Plain pointers: the constructor adds an entry and the destructor must remove it, or Live
    // would read a dead object.
    std::vector<VirtualCamera*> all;
    long stamp = 0;
};
Cameras& Run() { return RunState<Cameras>(); }
std::vector<VirtualCamera*>& All() { return Run().all; }
} // namespace

VirtualCamera::VirtualCamera() { All().push_back(this); }

VirtualCamera::~VirtualCamera() {
    auto& v = All();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void VirtualCamera::OnEnable() {
    _stamp = ++Run().stamp;
    _placed = false; // a camera coming live starts at its wanted pose
}

VirtualCamera* VirtualCamera::Live() {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* v : All()) {
        if (!v->isLive()) continue;
        // With two cameras at priority 10 and stamps 3 and 5, the one stamped 5 wins.
        if (!best || v->_priority > best->_priority || (v->_priority == best->_priority && v->_stamp > best->_stamp)) best = v;
    }
    return best;
}

void VirtualCamera::UpdatePose(float dt) {
    Transform* t = transform();
    Transform* f = follow();
    if (f) {
        Vector3 wanted = _targetSpace ? f->position() + f->rotation() * _offset : f->position() + _offset;
        if (_damping > 0 && _placed && dt > 0) {
            // The exponential makes the approach to a still target independent of frame rate: two
            // steps of dt / 2 close as much of the gap as one of dt. With dt equal to the damping,
            // k is about 0.63.
            float k = 1.f - std::exp(-dt / _damping);
            t->SetPosition(glm::mix(t->position(), wanted, k));
        } else {
            t->SetPosition(wanted);
        }
    }
    if (Transform* l = lookAt()) {
        Vector3 d = l->position() - t->position();
        // A target at almost the same position gives no usable direction, so the rotation is left
        // as it was.
        if (glm::length(d) > 1e-5f) t->SetRotation(LookRotation(d));
    } else if (f) {
        t->SetRotation(f->rotation());
    }
    _placed = true;
}

void CameraBrain::OnEnable() {
    if (_hook) return;
    Runtime* rt = Runtime::Current();
    if (!rt) return;
    // The hook checks this Ref on each run instead of holding a bare pointer to the component.
    Ref<CameraBrain> self(this);
    _hook = rt->AddHook(Phase::LateUpdate, [self] {
        if (auto* b = self.Get()) b->ManualUpdate(b->_unscaled ? Time::unscaledDeltaTime() : Time::deltaTime());
    }, 0);
}

void CameraBrain::OnDisable() {
    if (_hook && Runtime::Current()) Runtime::Current()->RemoveHook(_hook);
    _hook = 0;
}

static float SmoothStep(float x) { return x * x * (3.f - 2.f * x); }

void CameraBrain::ManualUpdate(float dt) {
    VirtualCamera* live = VirtualCamera::Live();
    Camera* cam = GetComponent<Camera>();
    Transform* t = transform();
    if (live != _active.Get()) {
        // Blend from where the camera is now (also from the middle of a blend), unless the new
        // camera asks for a cut.
        if (_active && _blend > 0 && !(live && live->cutsIn())) {
            _fromPos = t->position();
            _fromRot = t->rotation();
            _fromFov = cam ? cam->fieldOfView() : 60.f;
            _blendLeft = _blend;
        } else {
            // Also taken for the first live camera, since _active is still empty then.
            _blendLeft = 0;
        }
        _active = Ref<VirtualCamera>(live);
    }
    // _active is empty by now, so the next camera to come live is taken without a blend.
    if (!live) return; // no live camera: the camera keeps its last pose
    live->UpdatePose(dt);
    Vector3 pos = live->transform()->position();
    Quaternion rot = live->transform()->rotation();
    float fov = live->fieldOfView();
    if (_blendLeft > 0) {
        _blendLeft = std::max(0.f, _blendLeft - dt);
        // With a blend of 0.5 s and 0.375 s left, the progress is 0.25 and k is about 0.156. The
        // end pose is the live camera's current one, so the blend follows it as it moves.
        float k = SmoothStep(1.f - _blendLeft / _blend);
        pos = glm::mix(_fromPos, pos, k);
        rot = glm::slerp(_fromRot, rot, k);
        fov = _fromFov + (fov - _fromFov) * k;
    }
    t->SetPosition(pos);
    t->SetRotation(rot);
    if (cam) cam->SetFieldOfView(fov);
}

} // namespace Engine
