/*
 * Declares the hierarchy node and its pose, with cheap accessors inline and the rest built on
 * three lazily filled caches. Setters write a local value and mark the caches stale; getters for
 * world values refill them through the parent, which refreshes the same cache up the chain. Links
 * between nodes are plain pointers, as the scene owns the objects.
 */
#pragma once
// Position, rotation and scale of a GameObject, and its place in the hierarchy.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace Engine {

class Transform : public Component {
public:
    Transform* parent() const { return _parent; }
    // worldPositionStays keeps the world pose (default, as in the usual engines).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    int childCount() const { return static_cast<int>(_children.size()); }
    // Throws std::out_of_range for a bad index; a negative one becomes a huge unsigned value and
    // throws too.
    Transform* GetChild(int i) const { return _children.at(static_cast<size_t>(i)); }
    // A reference to the live list: reparenting or reordering children while looping over it
    // invalidates the iterators.
    const std::vector<Transform*>& children() const { return _children; }
    // Direct child by name, or a path "a/b/c".
    Transform* Find(const std::string& nameOrPath) const;
    bool IsChildOf(const Transform* other) const;

    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    const Vector3& localPosition() const { return _localPosition; }
    void SetLocalPosition(const Vector3& p) { _localPosition = p; Invalidate(); }
    const Quaternion& localRotation() const { return _localRotation; }
    void SetLocalRotation(const Quaternion& q) { _localRotation = q; Invalidate(); }
    const Vector3& localScale() const { return _localScale; }
    void SetLocalScale(const Vector3& s) { _localScale = s; Invalidate(); }
    Vector3 localEulerAngles() const { return QuatToEuler(_localRotation); }
    // Angles are converted at once and only the quaternion is kept, so localEulerAngles may return
    // different numbers for the same rotation.
    void SetLocalEulerAngles(const Vector3& e) { _localRotation = EulerToQuat(e); Invalidate(); }

    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return QuatToEuler(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(EulerToQuat(e)); }
    Vector3 lossyScale() const;

    // The local +Z axis in world space; right is +X and up is +Y.
    Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
    Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
    Vector3 up() const { return rotation() * Vector3(0, 1, 0); }

    Matrix4x4 localMatrix() const;
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    // Rotates only, so the length is kept whatever the scale; TransformVector also applies scale.
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;

    void Translate(const Vector3& d, bool worldSpace = false);
    void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
    void LookAt(const Vector3& worldPoint, const Vector3& up = Vector3(0, 1, 0));

private:
    friend class GameObject;
    friend class Scene;
    friend class Runtime;
    void DetachFromParent();
    // World pose caches, computed on first read. A change marks this transform and everything
    // under it stale; a stale transform always has stale children, so marking stops there.
    enum : uint8_t { MatrixStale = 1, RotationStale = 2, ScaleStale = 4, AllStale = 7 };
    // Stops only when all three bits are set. A partly stale transform must still be walked,
    // because a child may hold a fresh copy of the value that was read.
    void Invalidate() {
        if (_stale != AllStale) InvalidateTree();
    }
    void InvalidateTree();
    // Mutable so that const getters can fill the caches; a new transform starts stale and computes
    // on first read.
    mutable uint8_t _stale = AllStale;
    mutable Matrix4x4 _world{1.f};
    mutable Quaternion _worldRotation{1, 0, 0, 0};
    mutable Vector3 _worldScale{1, 1, 1};
    // Must agree with the parent's _children: each link is stored on both sides and both change
    // together.
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vector3 _localPosition{0, 0, 0};
    Quaternion _localRotation{1, 0, 0, 0};
    Vector3 _localScale{1, 1, 1};
};

} // namespace Engine
