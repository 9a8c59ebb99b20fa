/*
 * Keeps the parent and child links of transforms and converts between local and world poses. Only
 * the local pose is stored as truth; world matrix, rotation and scale are computed from the parent
 * chain when read and then cached. Every change of a local value or of the parent must end in
 * Invalidate, or the transform and its descendants keep returning old world values. The world
 * setters work backwards through the parent's pose and store a local value.
 */
#include "platform/core/Transform.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace Engine {

Transform* Transform::root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return t;
}

void Transform::InvalidateTree() {
    _stale = AllStale;
    // Calls Invalidate and not InvalidateTree, so a branch that is already fully stale is not
    // walked again.
    for (Transform* c : _children) c->Invalidate();
}

void Transform::DetachFromParent() {
    if (!_parent) return;
    auto& v = _parent->_children;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    _parent = nullptr;
    Invalidate();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    if (parent && (parent == this || parent->IsChildOf(this))) return; // would make a cycle
    // The world pose must be read before detaching, since it depends on the old parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    DetachFromParent();
    if (parent) {
        _parent = parent;
        parent->_children.push_back(this);
        Scene* to = parent->gameObject()->scene();
        // Needed even after DetachFromParent, which returns early for a former root and leaves its
        // caches marked as they were.
        Invalidate();
        if (to && gameObject()->scene() != to) gameObject()->scene()->MoveTo(gameObject(), to);
    }
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = _parent ? _parent->lossyScale() : Vector3(1);
        // Undoes the parent's scale per axis: a world scale of 2 under a parent scale of 4 gives a
        // local scale of 0.5. An axis where the parent's scale is 0 cannot be divided, so it takes
        // the world value as it is.
        _localScale = Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
        Invalidate();
    }
    gameObject()->RefreshActive();
}

// Resolves one path segment per level: "a/b/c" looks for a child "a", then searches it for "b/c".
// When siblings share a name, a failed search in one goes on to the next.
Transform* Transform::Find(const std::string& path) const {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (Transform* c : _children) {
        if (c->gameObject()->Name() == head && !c->IsDestroyed()) {
            if (slash == std::string::npos) return c;
            if (Transform* r = c->Find(path.substr(slash + 1))) return r;
        }
    }
    return nullptr;
}

// Starts at this transform itself, so t->IsChildOf(t) is true.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!_parent) {
        if (!gameObject()->scene()) return 0;
        // A root's index counts only live roots of its scene; a destroyed root is not among them
        // and gets 0.
        auto roots = gameObject()->scene()->GetRootGameObjects();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i] == gameObject()) return static_cast<int>(i);
        return 0;
    }
    auto& v = _parent->_children;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) return;
    auto& v = _parent->_children;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // Clamped after the removal, so the index is the final place: in [a, b, c], moving a to 2
    // leaves [b, c], inserts at 2 and gives [b, c, a].
    index = std::clamp(index, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (!_parent) return;
    SetSiblingIndex(static_cast<int>(_parent->_children.size()));
}

// Builds translation * rotation * scale, so a point is scaled first, then rotated, then moved.
Matrix4x4 Transform::localMatrix() const {
    Matrix4x4 m = glm::translate(Matrix4x4(1.f), _localPosition);
    m *= glm::mat4_cast(_localRotation);
    return glm::scale(m, _localScale);
}

Matrix4x4 Transform::localToWorldMatrix() const {
    if (_stale & MatrixStale) {
        _world = _parent ? _parent->localToWorldMatrix() * localMatrix() : localMatrix();
        // Clears only its own bit; rotation and scale have separate caches and may still be stale.
        _stale &= static_cast<uint8_t>(~MatrixStale);
    }
    return _world;
}
Matrix4x4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::position() const {
    if (!_parent) return _localPosition;
    // Needs only the parent's matrix, so reading a position leaves this transform's own matrix
    // cache untouched.
    return Vector3(_parent->localToWorldMatrix() * Vector4(_localPosition, 1.f));
}
void Transform::SetPosition(const Vector3& p) {
    _localPosition = _parent ? Vector3(_parent->worldToLocalMatrix() * Vector4(p, 1.f)) : p;
    Invalidate();
}
Quaternion Transform::rotation() const {
    if (_stale & RotationStale) {
        _worldRotation = _parent ? _parent->rotation() * _localRotation : _localRotation;
        _stale &= static_cast<uint8_t>(~RotationStale);
    }
    return _worldRotation;
}
void Transform::SetRotation(const Quaternion& q) {
    // Solves parent * local = q for local; normalizing keeps rounding errors from building up in
    // the stored quaternion.
    _localRotation = _parent ? glm::normalize(glm::inverse(_parent->rotation()) * q) : q;
    Invalidate();
}
Vector3 Transform::lossyScale() const {
    if (_stale & ScaleStale) {
        // A plain product per axis that ignores rotations between the levels.
        _worldScale = _parent ? _parent->lossyScale() * _localScale : _localScale;
        _stale &= static_cast<uint8_t>(~ScaleStale);
    }
    return _worldScale;
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return Vector3(localToWorldMatrix() * Vector4(p, 1.f)); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const { return Vector3(worldToLocalMatrix() * Vector4(p, 1.f)); }
// The w of 0 drops the translation, while rotation and scale still apply; TransformPoint uses 1 to
// include it.
Vector3 Transform::TransformVector(const Vector3& v) const { return Vector3(localToWorldMatrix() * Vector4(v, 0.f)); }

void Transform::Translate(const Vector3& d, bool worldSpace) {
    SetPosition(position() + (worldSpace ? d : TransformDirection(d)));
}
void Transform::Rotate(const Vector3& e, bool worldSpace) {
    Quaternion q = EulerToQuat(e);
    // The right-hand factor acts first: q on the left turns about the world axes, q on the right
    // about the object's own axes.
    if (worldSpace) SetRotation(q * rotation());
    else {
        _localRotation = glm::normalize(_localRotation * q);
        Invalidate();
    }
}
void Transform::LookAt(const Vector3& p, const Vector3& up) { SetRotation(LookRotation(p - position(), up)); }

} // namespace Engine
