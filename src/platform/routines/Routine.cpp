/*
 * Steps a coroutine body one yield at a time and works out, from the compiler's text for its
 * function, which class and method it belongs to. MoveNext resumes the body, and Current then
 * reads the wait which that step left in the promise. OwnerClass and MethodName cut the result of
 * FunctionName at its last scope separator, unless SetName has supplied both names.
 */
#include "platform/routines/Routine.h"

#include <stdexcept>

namespace Engine {

bool Routine::MoveNext() {
    if (!_h || _h.done()) return false;
    _h.resume();
    if (_h.promise().error) {
        // Cleared before rethrowing so the exception surfaces once; the body is then at its end,
        // and a further call returns false.
        auto e = _h.promise().error;
        _h.promise().error = nullptr;
        std::rethrow_exception(e);
    }
    return !_h.done();
}

const YieldInstruction& Routine::Current() const {
    static const YieldInstruction none;
    return _h ? _h.promise().current : none;
}

std::string Routine::FunctionName() const {
    if (!_h) return "";
    // The compiler's spelling: "Ret Ns::Owner::Method(Args) [with ...]". Keep "Ns::Owner::Method".
    std::string f = _h.promise().function;
    int depth = 0;
    size_t end = std::string::npos;
    for (size_t i = 0; i < f.size(); ++i) {
        char ch = f[i];
        if (ch == '<') ++depth;
        else if (ch == '>') --depth;
        else if (ch == '(' && depth == 0) { end = i; break; }
    }
    if (end == std::string::npos) end = f.size();
    depth = 0;
    size_t begin = 0;
    // Read backwards, '>' opens a bracket level, so a space between template arguments does not
    // end the name. "Engine::Routine Game::Door::Open(int)" gives "Game::Door::Open".
    for (size_t i = end; i-- > 0;) {
        char ch = f[i];
        if (ch == '>') ++depth;
        else if (ch == '<') --depth;
        else if (ch == ' ' && depth == 0) { begin = i + 1; break; }
    }
    return f.substr(begin, end - begin);
}

static size_t LastScope(const std::string& q) {
    int depth = 0;
    // Stops at index 1 because q[i - 1] is read.
    for (size_t i = q.size(); i-- > 1;) {
        if (q[i] == '>') ++depth;
        else if (q[i] == '<') --depth;
        else if (depth == 0 && q[i] == ':' && q[i - 1] == ':') return i - 1;
    }
    return std::string::npos;
}

std::string Routine::OwnerClass() const {
    if (_named) return _name.first;
    if (!_h) return "";
    // A lambda's name reads "Ret Outer::Method()::<lambda()>": the enclosing method is not its class.
    if (std::string(_h.promise().function).find("<lambda") != std::string::npos) return "";
    std::string q = FunctionName();
    size_t s = LastScope(q);
    if (s == std::string::npos) return "";
    std::string owner = q.substr(0, s);
    size_t s2 = LastScope(owner);
    owner = s2 == std::string::npos ? owner : owner.substr(s2 + 2);
    // Anonymous namespaces and lambdas are no defining class.
    if (owner.empty() || owner[0] == '{' || owner[0] == '(' || owner[0] == '<') return "";
    return owner;
}

std::string Routine::MethodName() const {
    if (_named) return _name.second;
    std::string q = FunctionName();
    size_t s = LastScope(q);
    return s == std::string::npos ? q : q.substr(s + 2);
}

} // namespace Engine
