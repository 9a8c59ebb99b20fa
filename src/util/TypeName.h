#pragma once
// Readable full name of a type, namespace included ("Game::Scripts::GameController").
#include <string>
#include <typeinfo>

namespace ZaltroUtils {

std::string DemangleTypeName(const char* mangled);

template <class T>
std::string TypeName() { return DemangleTypeName(typeid(T).name()); }

} // namespace ZaltroUtils
