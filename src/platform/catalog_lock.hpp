#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>

#include "platform/file_lock.hpp"
#include "platform/file_store.hpp"

namespace vantora {

// One process-wide lock over a family of catalog files (every project's shorts.json, say), for
// read-modify-writes that must also see state never written to disk: what users changed while a
// long job still holds its copy of the catalog. Every holder takes this process's mutex, then the
// other processes' lock of the one catalog it names. A holder that throws releases both (RAII).
// Not re-entrant.
class CatalogLock {
public:
    class Held {
    public:
        Held(Held&&) noexcept = default;
        Held& operator=(Held&&) noexcept = default;

        // The in-memory state of type State kept under `key` for the life of the process, made
        // empty on first use. Only reachable while the lock is held.
        template <typename State>
        State& state(const std::string& key) {
            auto& slot = owner_->states_[{std::type_index(typeid(State)), key}];
            if (!slot) slot = std::make_shared<State>();
            return *std::static_pointer_cast<State>(slot);
        }

    private:
        friend class CatalogLock;
        Held(CatalogLock& owner, const std::filesystem::path& catalog)
            : owner_(&owner), lock_(owner.mutex_), across_(lock_across_processes(catalog)) {}
        CatalogLock* owner_;
        std::unique_lock<std::mutex> lock_;
        // Other processes writing the same catalog (released first).
        std::optional<platform::InterProcessLock> across_;
    };

    // Blocks until no other Held exists in this process, then until no other process holds the
    // lock of `catalog`.
    [[nodiscard]] Held acquire(const std::filesystem::path& catalog) { return Held(*this, catalog); }

private:
    std::mutex mutex_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> states_;
};

}  // namespace vantora
