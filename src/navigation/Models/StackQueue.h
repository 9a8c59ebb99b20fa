#pragma once
// Double-ended list of the waiting popups: Push/Pop work at the front, Enqueue at the back and
// Dequeue takes from the back. Empty reads return the element type's default value (null for
// pointers), never throw.
#include <algorithm>
#include <cstddef>
#include <list>

namespace ZaltroNavigation::Models {

template <class T>
class StackQueue {
public:
    StackQueue() = default;
    // A copy of any sequence, in its order.
    template <class Seq>
    explicit StackQueue(const Seq& items) : _items(std::begin(items), std::end(items)) {}

    void Push(T x) { _items.push_front(std::move(x)); }
    void Enqueue(T x) { _items.push_back(std::move(x)); }

    T Pop() {
        if (_items.empty()) return T{};
        T x = std::move(_items.front());
        _items.pop_front();
        return x;
    }
    T Dequeue() {
        if (_items.empty()) return T{};
        T x = std::move(_items.back());
        _items.pop_back();
        return x;
    }
    T PeekStack() const { return _items.empty() ? T{} : _items.front(); }
    T PeekQueue() const { return _items.empty() ? T{} : _items.back(); }

    // Uses the element type's own equality (identity for pointers).
    bool CheckIfExists(const T& x) const { return std::find(_items.begin(), _items.end(), x) != _items.end(); }

    size_t Count() const { return _items.size(); }
    void Clear() { _items.clear(); }

    // Front to back.
    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }

private:
    std::list<T> _items;
};

} // namespace ZaltroNavigation::Models
