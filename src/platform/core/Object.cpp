/*
 * Numbers objects from 1 and nulls the shared life pointer on destruction.
 */
#include "platform/core/Object.h"

namespace Engine {
namespace {
uint64_t g_nextId = 0;
}
Object::Object() : _id(++g_nextId), _life(std::make_shared<ObjectLife>()) { _life->ptr = this; }
Object::~Object() { _life->ptr = nullptr; }
} // namespace Engine
