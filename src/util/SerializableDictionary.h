#pragma once
// A dictionary the serializer can store: at run time every operation goes to the inner dictionary;
// around serialization its contents are copied to and from two parallel arrays, m_keys and m_values,
// which are what gets written ({"m_keys": [...], "m_values": [...]} in JSON).
//
// Enumeration order is insertion order: a new key goes to the end, replacing a value keeps the
// key's place, removing a key keeps the order of the rest. So the arrays are written in the order
// the entries were added, and a dictionary read back enumerates in the order of its arrays.
//
// Lookups are hashed (TKey needs std::hash and ==). Iteration yields entries with `first` (the key,
// read-only) and `second` (the value), usable as `for (auto& [key, value] : dict)`.
#include <cstddef>
#include <iterator>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZaltroUtils {

// Non-generic base of every variant: lets a host run the serializer hooks without knowing the types.
class SerializableDictionaryBaseUntyped {
public:
    virtual ~SerializableDictionaryBaseUntyped() = default;
    // Copies the entries, in enumeration order, to m_keys / m_values.
    virtual void OnBeforeSerialize() = 0;
    // Rebuilds the entries from m_keys / m_values and drops the arrays (see the implementation).
    virtual void OnAfterDeserialize() = 0;
};

template <class TKey, class TValue, class TValueStorage>
class SerializableDictionaryBase : public SerializableDictionaryBaseUntyped {
public:
    // Deliberately not std::map's member names and not std::pair entries: the JSON library would
    // otherwise take the dictionary for a map or a list of pairs and bypass the two-array form.
    using KeyType = TKey;
    using ValueType = TValue;
    struct Entry {
        const TKey first;
        TValue second;
    };
    using value_type = Entry;
    using Entries = std::list<value_type>;
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;

    SerializableDictionaryBase() = default;
    SerializableDictionaryBase(const SerializableDictionaryBase& o) { CopyFrom(o); }
    SerializableDictionaryBase& operator=(const SerializableDictionaryBase& o) {
        if (this != &o) CopyFrom(o);
        return *this;
    }
    SerializableDictionaryBase(SerializableDictionaryBase&&) noexcept = default; // list iterators survive a move
    SerializableDictionaryBase& operator=(SerializableDictionaryBase&&) noexcept = default;

    // The serialized form. Normally empty (nullopt): they exist between a serialization and the
    // next deserialization. m_values[i] belongs to m_keys[i].
    std::optional<std::vector<TKey>> m_keys;
    std::optional<std::vector<TValueStorage>> m_values;

    // --- dictionary members ---
    size_t Count() const { return _entries.size(); }
    bool IsReadOnly() const { return false; }
    std::vector<TKey> Keys() const {
        std::vector<TKey> out;
        out.reserve(_entries.size());
        for (auto& e : _entries) out.push_back(e.first);
        return out;
    }
    std::vector<TValue> Values() const {
        std::vector<TValue> out;
        out.reserve(_entries.size());
        for (auto& e : _entries) out.push_back(e.second);
        return out;
    }

    // Indexer get: a missing key throws std::out_of_range.
    TValue& Get(const TKey& key) { return FindOrThrow(key)->second; }
    const TValue& Get(const TKey& key) const { return FindOrThrow(key)->second; }
    // Indexer set: adds or replaces.
    void Set(const TKey& key, TValue value) {
        auto it = _index.find(key);
        if (it != _index.end()) it->second->second = std::move(value);
        else Insert(key, std::move(value));
    }
    // std::map-style access: adds a default value for a missing key.
    TValue& operator[](const TKey& key) {
        auto it = _index.find(key);
        if (it != _index.end()) return it->second->second;
        return Insert(key, TValue{})->second;
    }

    // A duplicate key throws std::invalid_argument.
    void Add(const TKey& key, TValue value) {
        if (_index.count(key)) throw std::invalid_argument("An item with the same key has already been added.");
        Insert(key, std::move(value));
    }
    void Add(const std::pair<TKey, TValue>& pair) { Add(pair.first, pair.second); }

    bool ContainsKey(const TKey& key) const { return _index.count(key) != 0; }
    // True when `key` is present with a value equal to pair.second.
    bool Contains(const std::pair<TKey, TValue>& pair) const {
        auto it = _index.find(pair.first);
        return it != _index.end() && it->second->second == pair.second;
    }
    bool TryGetValue(const TKey& key, TValue& value) const {
        auto it = _index.find(key);
        if (it == _index.end()) { value = TValue{}; return false; }
        value = it->second->second;
        return true;
    }
    bool Remove(const TKey& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return false;
        _entries.erase(it->second);
        _index.erase(it);
        return true;
    }
    // Removes `key` only when its value equals pair.second.
    bool Remove(const std::pair<TKey, TValue>& pair) {
        if (!Contains(pair)) return false;
        return Remove(pair.first);
    }
    void Clear() {
        _entries.clear();
        _index.clear();
    }
    // Copies the entries into `array` from `index` on; too small an array throws std::out_of_range.
    void CopyTo(std::vector<std::pair<TKey, TValue>>& array, size_t index) const {
        if (index > array.size() || array.size() - index < _entries.size())
            throw std::out_of_range("Destination array is not long enough to copy all the items in the collection.");
        for (auto& e : _entries) array[index++] = {e.first, e.second};
    }

    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    // Same entries in the same order.
    bool operator==(const SerializableDictionaryBase& o) const {
        if (Count() != o.Count()) return false;
        auto a = _entries.begin();
        for (auto b = o._entries.begin(); b != o._entries.end(); ++a, ++b)
            if (!(a->first == b->first) || !(a->second == b->second)) return false;
        return true;
    }

    // --- serializer hooks ---
    void OnBeforeSerialize() override {
        m_keys.emplace();
        m_values.emplace();
        m_keys->reserve(_entries.size());
        m_values->resize(_entries.size());
        size_t i = 0;
        for (auto& e : _entries) {
            m_keys->push_back(e.first);
            SetValue(*m_values, i++, e.second);
        }
    }

    void OnAfterDeserialize() override {
        // Incomplete or mismatched arrays are dropped silently: the entries stay as they were.
        if (!m_keys || !m_values || m_keys->size() != m_values->size()) return;
        Clear();
        // Assignment, not insertion: a key that occurs twice keeps its last value.
        for (size_t i = 0; i < m_keys->size(); ++i) Set((*m_keys)[i], GetValue(*m_values, i));
        m_keys.reset();
        m_values.reset();
    }

protected:
    // Conversions between a storage element and a value, for variants that store values in a
    // serializer-friendly wrapper.
    virtual TValue GetValue(const std::vector<TValueStorage>& storage, size_t i) const = 0;
    virtual void SetValue(std::vector<TValueStorage>& storage, size_t i, const TValue& value) const = 0;

private:
    iterator Insert(const TKey& key, TValue value) {
        auto it = _entries.insert(_entries.end(), Entry{key, std::move(value)});
        _index.emplace(key, it);
        return it;
    }
    iterator FindOrThrow(const TKey& key) {
        auto it = _index.find(key);
        if (it == _index.end()) throw std::out_of_range("The given key was not present in the dictionary.");
        return it->second;
    }
    const_iterator FindOrThrow(const TKey& key) const {
        auto it = _index.find(key);
        if (it == _index.end()) throw std::out_of_range("The given key was not present in the dictionary.");
        return it->second;
    }
    void CopyFrom(const SerializableDictionaryBase& o) {
        Clear();
        for (auto& e : o._entries) Insert(e.first, e.second);
        m_keys = o.m_keys;
        m_values = o.m_values;
    }

    Entries _entries;                          // enumeration order
    std::unordered_map<TKey, iterator> _index; // key -> its entry
};

// The variant in use: values are stored as they are.
template <class TKey, class TValue>
class SerializableDictionary : public SerializableDictionaryBase<TKey, TValue, TValue> {
public:
    using SerializableDictionaryBase<TKey, TValue, TValue>::SerializableDictionaryBase;

protected:
    TValue GetValue(const std::vector<TValue>& storage, size_t i) const override { return storage[i]; }
    void SetValue(std::vector<TValue>& storage, size_t i, const TValue& value) const override { storage[i] = value; }
};

// JSON form {"m_keys": [...], "m_values": [...]}, through nlohmann (plain or ordered json). Writing
// runs the before-serialize copy and reading the after-deserialize rebuild; a member that is
// missing or not an array reads as absent, which leaves the dictionary as it was.
template <class BasicJson, class TKey, class TValue>
void to_json(BasicJson& j, const SerializableDictionary<TKey, TValue>& d) {
    SerializableDictionary<TKey, TValue> copy(d); // the hook writes the arrays; `d` stays untouched
    copy.OnBeforeSerialize();
    j = BasicJson::object();
    j["m_keys"] = *copy.m_keys;
    j["m_values"] = *copy.m_values;
}

template <class BasicJson, class TKey, class TValue>
void from_json(const BasicJson& j, SerializableDictionary<TKey, TValue>& d) {
    d.m_keys.reset();
    d.m_values.reset();
    if (j.is_object()) {
        auto k = j.find("m_keys");
        if (k != j.end() && k->is_array()) d.m_keys = k->template get<std::vector<TKey>>();
        auto v = j.find("m_values");
        if (v != j.end() && v->is_array()) d.m_values = v->template get<std::vector<TValue>>();
    }
    d.OnAfterDeserialize();
}

} // namespace ZaltroUtils
