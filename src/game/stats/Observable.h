#pragma once
// Collections and models that announce their changes, for the structured stat kinds.
//
// Copies carry the data only: subscribers stay with the object they subscribed to. Changes made
// through these types raise Changed (PropertyChanged for models); a model raises PropertyChanged
// itself when one of its fields changes. Main thread only.
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/core/Event.h"
#include "platform/json/Json.h"

namespace Plugins::Utility {

// Base of the object models held by an ObjectStat.
class IObservableModel {
public:
    IObservableModel() = default;
    IObservableModel(const IObservableModel&) {}
    IObservableModel& operator=(const IObservableModel&) { return *this; }
    virtual ~IObservableModel() = default;
    Engine::Event<> PropertyChanged;
};

// Serialised as {"_list":[...]}.
template <class T> class ObservableList {
public:
    ObservableList() = default;
    explicit ObservableList(std::vector<T> items) : _list(std::move(items)) {}
    ObservableList(const ObservableList& o) : _list(o._list) {}
    ObservableList& operator=(const ObservableList& o) {
        _list = o._list;
        return *this;
    }
    bool operator==(const ObservableList& o) const { return _list == o._list; }

    Engine::Event<> Changed;

    size_t Count() const { return _list.size(); }
    const T& operator[](size_t i) const { return _list.at(i); }
    const std::vector<T>& Items() const { return _list; }
    void Add(T item) { _list.push_back(std::move(item)); Changed.Raise(); }
    void Insert(size_t index, T item) {
        if (index > _list.size()) throw std::out_of_range("ObservableList::Insert");
        _list.insert(_list.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
        Changed.Raise();
    }
    void SetAt(size_t index, T item) { _list.at(index) = std::move(item); Changed.Raise(); }
    void RemoveAt(size_t index) {
        if (index >= _list.size()) throw std::out_of_range("ObservableList::RemoveAt");
        _list.erase(_list.begin() + static_cast<std::ptrdiff_t>(index));
        Changed.Raise();
    }
    bool Remove(const T& item) {
        for (size_t i = 0; i < _list.size(); ++i)
            if (_list[i] == item) { RemoveAt(i); return true; }
        return false;
    }
    void Clear() { _list.clear(); Changed.Raise(); }

    Engine::Json ToJson() const { return Engine::Json{{"_list", _list}}; }
    // Lenient: a missing or unreadable "_list" gives an empty list.
    static ObservableList FromJson(const Engine::Json& j) {
        ObservableList out;
        Engine::JsonDetail::ReadField(j, "_list", out._list);
        return out;
    }

private:
    std::vector<T> _list;
};

// Serialised as {"_keys":[...],"_values":[...]}, the entries in key order.
template <class K, class V> class ObservableDict {
public:
    ObservableDict() = default;
    ObservableDict(const ObservableDict& o) : _dict(o._dict) {}
    ObservableDict& operator=(const ObservableDict& o) {
        _dict = o._dict;
        return *this;
    }
    bool operator==(const ObservableDict& o) const { return _dict == o._dict; }

    Engine::Event<> Changed;

    size_t Count() const { return _dict.size(); }
    bool ContainsKey(const K& key) const { return _dict.count(key) != 0; }
    // A missing key throws std::out_of_range.
    const V& operator[](const K& key) const { return _dict.at(key); }
    const std::map<K, V>& Items() const { return _dict; }
    // Adds a new key; a key already present throws std::invalid_argument.
    void Add(const K& key, V value) {
        if (!_dict.emplace(key, std::move(value)).second) throw std::invalid_argument("ObservableDict::Add: key exists");
        Changed.Raise();
    }
    // Adds or replaces.
    void Set(const K& key, V value) { _dict[key] = std::move(value); Changed.Raise(); }
    bool Remove(const K& key) {
        if (_dict.erase(key) == 0) return false;
        Changed.Raise();
        return true;
    }
    void Clear() { _dict.clear(); Changed.Raise(); }

    Engine::Json ToJson() const {
        Engine::Json keys = Engine::Json::array(), values = Engine::Json::array();
        for (const auto& [k, v] : _dict) {
            keys.push_back(k);
            values.push_back(v);
        }
        return Engine::Json{{"_keys", keys}, {"_values", values}};
    }
    // A key without a value gets the default value; unreadable parts give an empty dictionary.
    static ObservableDict FromJson(const Engine::Json& j) {
        ObservableDict out;
        std::vector<K> keys;
        std::vector<V> values;
        Engine::JsonDetail::ReadField(j, "_keys", keys);
        Engine::JsonDetail::ReadField(j, "_values", values);
        for (size_t i = 0; i < keys.size(); ++i) out._dict[keys[i]] = i < values.size() ? values[i] : V{};
        return out;
    }

private:
    std::map<K, V> _dict;
};

} // namespace Plugins::Utility
