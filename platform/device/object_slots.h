// One object a type, kept for an owner (a phone's modules, a process's globals): made on first
// use, and destroyed newest first so that an object being destroyed still finds every older one.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace ce::detail {

class ObjectSlots {
public:
    using Make = std::shared_ptr<void> (*)();

    // The type's object; made with `make` when there is none (null: none is made, null returned).
    void* Find(std::type_index type, Make make);
    // Puts `object` in the type's place; the one there before goes first, outside the lock.
    void* Replace(std::type_index type, std::shared_ptr<void> object);
    // One at a time, newest first, each destroyed outside the lock.
    void DestroyAll();

private:
    std::recursive_mutex mutex_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> objects_;
};

}  // namespace ce::detail
