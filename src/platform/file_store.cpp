#include "platform/file_store.hpp"

#include "core/random_id.hpp"
#include "platform/file_io.hpp"
#include "platform/paths.hpp"
#include "platform/sha256.hpp"
#include "core/utf8.hpp"

namespace vantora {

std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path, std::string_view text) {
    const auto folder = path.parent_path();
    std::filesystem::path name(".");
    name += path.filename();
    name += "." + random_hex(6) + ".tmp";
    const auto temp = folder / name;
    std::error_code ec = platform::write_new_file_synced(temp, text);
    if (!ec) ec = platform::replace_file(temp, path);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return std::unexpected(ec);
    }
    // The rename itself reaches the device once the folder is flushed; the new content is
    // already visible to every reader, so a failure here changes nothing for them.
    (void)platform::sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
    return {};
}

std::filesystem::path partial_path_beside(const std::filesystem::path& target) {
    // Joined as paths, not as narrow text, so a name outside ASCII survives on Windows.
    std::filesystem::path name(".");
    name += target.stem();
    name += "." + random_hex(6) + ".partial";
    name += target.extension();
    return target.parent_path() / name;
}

std::expected<std::string, std::error_code> read_text_file(const std::filesystem::path& path) {
    return platform::read_whole_file(path);
}

std::string FileLocks::key_for(const std::filesystem::path& file) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(file, ec);
    if (ec) canonical = std::filesystem::absolute(file, ec).lexically_normal();
    return canonical.string();
}

std::optional<std::filesystem::path> shared_lock_file(const std::filesystem::path& file) {
    const auto data = platform::local_app_data_dir();
    if (!data) return std::nullopt;
    const std::string key = FileLocks::key_for(file);
    platform::Sha256 digest;
    digest.update(std::as_bytes(std::span(key.data(), key.size())));
    return *data / "Vantora" / "locks" / (digest.hex_digest() + ".lock");
}

std::optional<platform::InterProcessLock> lock_across_processes(const std::filesystem::path& file) {
    const auto lock_file = shared_lock_file(file);
    if (!lock_file) return std::nullopt;
    return platform::InterProcessLock::acquire(*lock_file);
}

FileLocks::Guard FileLocks::lock(const std::filesystem::path& file) {
    const std::string key = key_for(file);
    std::shared_ptr<std::mutex> mutex;
    {
        std::lock_guard registry(mutex_);
        auto& entry = entries_[key];
        mutex = entry.lock();
        if (!mutex) {
            mutex = std::make_shared<std::mutex>();
            entry = mutex;
        }
        // Entries of files nobody holds any more are dropped now and then so the map stays small.
        if (entries_.size() > 256) std::erase_if(entries_, [](const auto& e) { return e.second.expired(); });
    }
    return Guard(std::move(mutex), file);
}

}  // namespace vantora
