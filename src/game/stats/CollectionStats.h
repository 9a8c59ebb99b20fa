#pragma once
// Structured stats: a list, a dictionary or an object model, kept in the store as JSON text in the
// `Current` of a string stat. A change made through the collection (or the model's PropertyChanged)
// rewrites `Current` and marks the stat dirty.
//
//   auto owned = std::make_shared<ListStat<int>>("");   // empty list, Current = {"_list":[]}
//   owned->List().Add(3);                               // Current = {"_list":[3]}, dirty
//
// Get<T>/Set<T> take the collection type (ObservableList<T>, ObservableDict<K, V>); an ObjectStat
// reads as its model type and takes either a model or its JSON text.
#include <memory>
#include <string>

#include "game/stats/Observable.h"
#include "game/stats/ScalarStats.h"
#include "platform/json/Json.h"
#include "util/TypeName.h"

namespace Plugins::KelStats::Models {

using Kelmora::Plugins::KelStats::Models::InvalidCastException;
using Kelmora::Plugins::KelStats::Models::StatStorage;
using Kelmora::Plugins::KelStats::Models::StringStat;

namespace CollectionDetail {
inline Engine::Json ParseOrEmpty(const std::string& text) {
    auto j = Engine::JsonReader::Parse(text);
    return j ? *j : Engine::Json::object();
}
} // namespace CollectionDetail

template <class T> class ListStat : public StringStat {
public:
    using List_t = Plugins::Utility::ObservableList<T>;

    // Empty text gives an empty list; a bare JSON array is accepted as well as {"_list":[...]}.
    explicit ListStat(const std::string& currentJson) : StringStat(currentJson) { Reconstruct(currentJson); }
    ListStat(const ListStat&) = delete;
    ListStat& operator=(const ListStat&) = delete;

    std::type_index GetStatType() const override { return typeid(List_t); }
    StatStorage Storage() const override { return StatStorage::Json; }

    // The live list: changes made through it are saved.
    List_t& List() { return _observableList; }

    void Reconstruct(const std::string& value) override {
        std::string text = value;
        if (!text.empty() && text.find("_list") == std::string::npos) text = "{\"_list\" : " + text + "}";
        _observableList = List_t::FromJson(CollectionDetail::ParseOrEmpty(text));
        Resubscribe();
        if (value.empty()) Current = Engine::JsonWriter::Write(_observableList.ToJson());
        else Current = value;
    }

protected:
    std::any GetBoxed(const std::type_info& requested) const override {
        ValidateType(requested);
        return _observableList;
    }
    bool SetBoxed(std::any value) override {
        ValidateType(value.type());
        auto list = std::any_cast<List_t>(std::move(value));
        if (list == _observableList) return false;
        _observableList = std::move(list);
        OnCollectionChanged();
        return true;
    }

private:
    void Resubscribe() {
        _observableList.Changed.Clear();
        _observableList.Changed.Subscribe([this] { OnCollectionChanged(); });
    }
    void OnCollectionChanged() {
        Current = Engine::JsonWriter::Write(_observableList.ToJson());
        SetIsDirty(true);
    }
    List_t _observableList;
};

template <class K, class V> class DictStat : public StringStat {
public:
    using Dict_t = Plugins::Utility::ObservableDict<K, V>;

    // Empty text gives an empty dictionary.
    explicit DictStat(const std::string& currentJson) : StringStat(currentJson) { Reconstruct(currentJson); }
    DictStat(const DictStat&) = delete;
    DictStat& operator=(const DictStat&) = delete;

    std::type_index GetStatType() const override { return typeid(Dict_t); }
    StatStorage Storage() const override { return StatStorage::Json; }

    Dict_t& Dict() { return _observableDict; }

    void Reconstruct(const std::string& value) override {
        _observableDict = Dict_t::FromJson(CollectionDetail::ParseOrEmpty(value));
        _observableDict.Changed.Clear();
        _observableDict.Changed.Subscribe([this] { OnCollectionChanged(); });
        if (value.empty()) Current = Engine::JsonWriter::Write(_observableDict.ToJson());
        else Current = value;
    }

protected:
    std::any GetBoxed(const std::type_info& requested) const override {
        ValidateType(requested);
        return _observableDict;
    }
    bool SetBoxed(std::any value) override {
        ValidateType(value.type());
        auto dict = std::any_cast<Dict_t>(std::move(value));
        if (dict == _observableDict) return false;
        _observableDict = std::move(dict);
        OnCollectionChanged();
        return true;
    }

private:
    void OnCollectionChanged() {
        Current = Engine::JsonWriter::Write(_observableDict.ToJson());
        SetIsDirty(true);
    }
    Dict_t _observableDict;
};

// T1: an IObservableModel that converts to and from JSON (GR_JSON_RECORD) and compares with ==.
template <class T1> class ObjectStat : public StringStat {
public:
    explicit ObjectStat(const std::string& currentJson) : StringStat(currentJson) { Reconstruct(currentJson); }
    ObjectStat(const ObjectStat&) = delete;
    ObjectStat& operator=(const ObjectStat&) = delete;
    ~ObjectStat() override { Unsubscribe(); }

    std::type_index GetStatType() const override { return typeid(T1); }
    StatStorage Storage() const override { return StatStorage::Json; }

    // The live model: its PropertyChanged rewrites Current and marks the stat dirty.
    const std::shared_ptr<T1>& ObjectModel() const { return _objectModel; }

    // Takes `obj` when it differs from the model: Current becomes its JSON text.
    bool SerializeObject(const T1& obj) {
        if (_objectModel && (&obj == _objectModel.get() || obj == *_objectModel)) return false;
        Current = Engine::JsonWriter::Write(Engine::Json(obj));
        SetModel(std::make_shared<T1>(obj));
        SetIsDirty(true);
        return true;
    }
    // Takes JSON text when it differs from Current, and rebuilds the model from it.
    bool ParseString(const std::string& value) {
        if (value == Current) return false;
        Current = value;
        SetModel(Parse(value));
        SetIsDirty(true);
        return true;
    }
    void OnPropertyChanged() {
        Current = Engine::JsonWriter::Write(Engine::Json(*_objectModel));
        SetIsDirty(true);
    }
    void Reconstruct(const std::string& value) override {
        Current = value;
        SetModel(value.empty() ? std::make_shared<T1>() : Parse(value));
    }

protected:
    std::any GetBoxed(const std::type_info& requested) const override {
        if (requested != typeid(T1)) throw InvalidCastException();
        return *_objectModel;
    }
    bool SetBoxed(std::any value) override {
        if (value.type() == typeid(T1)) return SerializeObject(std::any_cast<const T1&>(value));
        if (value.type() == typeid(std::string)) return ParseString(std::any_cast<const std::string&>(value));
        throw InvalidCastException("Cannot cast value of type " + ZaltroUtils::DemangleTypeName(value.type().name()) +
                                   " to type " + ZaltroUtils::TypeName<T1>());
    }

private:
    static std::shared_ptr<T1> Parse(const std::string& text) {
        auto model = std::make_shared<T1>();
        if (auto j = Engine::JsonReader::Parse(text)) {
            try {
                j->get_to(*model);
            } catch (const nlohmann::json::exception&) {
                // unreadable text leaves the model at its defaults
            }
        }
        return model;
    }
    void SetModel(std::shared_ptr<T1> model) {
        Unsubscribe();
        _objectModel = std::move(model);
        _token = _objectModel->PropertyChanged.Subscribe([this] { OnPropertyChanged(); });
    }
    void Unsubscribe() {
        if (_objectModel && _token) _objectModel->PropertyChanged.Unsubscribe(_token);
        _token = 0;
    }
    std::shared_ptr<T1> _objectModel;
    Engine::EventToken _token = 0;
};

} // namespace Plugins::KelStats::Models
