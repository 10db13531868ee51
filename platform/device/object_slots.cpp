#include "platform/device/object_slots.h"

namespace ce::detail {

void* ObjectSlots::Find(std::type_index type, Make make) {
    std::lock_guard lock(mutex_);
    for (const auto& [kind, object] : objects_) {
        if (kind == type) return object.get();
    }
    if (!make) return nullptr;
    std::shared_ptr<void> object = make();
    objects_.emplace_back(type, object);
    return object.get();
}

void* ObjectSlots::Replace(std::type_index type, std::shared_ptr<void> object) {
    std::shared_ptr<void> old;
    {
        std::lock_guard lock(mutex_);
        for (auto it = objects_.begin(); it != objects_.end(); ++it) {
            if (it->first == type) {
                old = std::move(it->second);
                objects_.erase(it);
                break;
            }
        }
    }
    old.reset();
    std::lock_guard lock(mutex_);
    objects_.emplace_back(type, object);
    return object.get();
}

void ObjectSlots::DestroyAll() {
    for (;;) {
        std::shared_ptr<void> newest;
        {
            std::lock_guard lock(mutex_);
            if (objects_.empty()) return;
            newest = std::move(objects_.back().second);
            objects_.pop_back();
        }
        newest.reset();
    }
}

}  // namespace ce::detail
