#pragma once
// The live requests of one kind and which of them is current. A request
// stays alive when a newer one replaces it (its owner may still free it), and
// freeing is accepted only for requests of this set, so a stale or repeated
// free can neither free twice nor clear a newer current request.
#include <algorithm>
#include <vector>

#include "platform/base/mem.h"

template <class T>
class PortRequestSet {
public:
    T* current() const { return current_; }

    // Takes ownership of a new request (freed when it cannot be held).
    bool Adopt(T* request) {
        if (!request) return false;
        try {
            live_.push_back(request);
        } catch (...) {
            Mem_Free(request);
            return false;
        }
        return true;
    }

    bool Owns(const T* request) const {
        return request && std::find(live_.begin(), live_.end(), request) != live_.end();
    }

    // The first live request the predicate accepts, or null.
    template <class Predicate>
    T* FindIf(Predicate accept) const {
        for (T* request : live_)
            if (accept(request)) return request;
        return nullptr;
    }

    // Makes a request of this set current; others are ignored.
    bool MakeCurrent(T* request) {
        if (!Owns(request)) return false;
        current_ = request;
        return true;
    }

    void Free(T* request) {
        auto it = std::find(live_.begin(), live_.end(), request);
        if (!request || it == live_.end()) return;
        live_.erase(it);
        if (current_ == request) current_ = nullptr;
        Mem_Free(request);
    }

    void FreeAll() {
        for (T* request : live_) Mem_Free(request);
        live_.clear();
        current_ = nullptr;
    }

private:
    std::vector<T*> live_;
    T* current_ = nullptr;
};
