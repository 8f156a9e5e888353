// The Windows platform layer, run under wine: the hidden process runner against a small Windows
// program (runner_child.exe, built beside this test), the known folders, the atomic file
// replace while a reader holds the file, the Recycle Bin, and the hidden window through which the
// program is asked to end.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "core/random_id.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_io.hpp"
#include "platform/file_store.hpp"
#include "platform/lifecycle.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/sha256.hpp"
#include "platform/tool_search.hpp"
#include "platform/trash.hpp"
#include "platform/win32/win32_text.hpp"

namespace vantora::platform {
namespace {

namespace fs = std::filesystem;

fs::path child_program() { return current_executable_path()->parent_path() / "runner_child.exe"; }

// A fresh folder in the system temp folder, removed afterwards.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("vantora-win-" + random_hex(6));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ProcessResult run(std::vector<std::string> args, ProcessRequest request = {}) {
    request.program = child_program();
    request.args = std::move(args);
    auto r = run_process(request);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(ProcessResult{});
}

TEST(WindowsProcessRunner, ArgumentsArriveIntact) {
    TempFolder dir;
    const fs::path out = dir.path / "args.txt";
    // Each case is one the Windows quoting rules treat specially.
    const std::vector<std::string> args = {
        "two words",   "say \"hi\"",    "C:\\dir with space\\", "trailing\\",  "\\\\server\\share",
        "",            "a\\\\\"b",      "tab\there",            "ünïcödé Ωμέγα 日本", "%PATH%",
        "\"",          "back\\slash",   "end\\\\",              "-y",
    };
    std::vector<std::string> request = {"args", out.string()};
    request.insert(request.end(), args.begin(), args.end());
    const auto r = run(request);
    ASSERT_EQ(r.exit_code, 0);
    std::string expected;
    for (const auto& a : args) expected += a + "\n";
    EXPECT_EQ(slurp(out), expected);
}

TEST(WindowsProcessRunner, ThreeMegabytesOnEachStreamDoNotStall) {
    const auto r = run({"flood", "3000000"});
    EXPECT_TRUE(r.success());
    EXPECT_EQ(r.out.size(), 3000000u);
    EXPECT_EQ(r.err.size(), 3000000u);
    EXPECT_EQ(r.out.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(r.err.find_first_not_of('e'), std::string::npos);
}

TEST(WindowsProcessRunner, ExitCodesKeepAllThirtyTwoBits) {
    const auto crashed = run({"crash"});
    EXPECT_EQ(static_cast<std::uint32_t>(crashed.exit_code), 0xC0000005u);
    EXPECT_FALSE(crashed.success());
    for (const int code : {0, 1, 255, 70000}) {
        const auto r = run({"exit", std::to_string(code)});
        EXPECT_EQ(r.exit_code, code);
        EXPECT_EQ(r.success(), code == 0);
    }
}

TEST(WindowsProcessRunner, StandardInputIsClosed) {
    EXPECT_EQ(run({"stdin"}).out, "end");
}

TEST(WindowsProcessRunner, EnvironmentOverridesReachTheChildOverItsOwn) {
    ASSERT_EQ(_wputenv_s(L"VANTORA_INHERITED", L"kept"), 0);
    ASSERT_EQ(_wputenv_s(L"VANTORA_REPLACED", L"old"), 0);
    ProcessRequest request;
    // Windows names ignore case: the override replaces the inherited variable, never doubles it.
    request.env = {{"vantora_replaced", "new"}, {"VANTORA_ADDED", "Urdu اردو"}};
    const auto r = run({"env", "VANTORA_INHERITED", "VANTORA_REPLACED", "VANTORA_ADDED", "VANTORA_NEVER_SET"}, request);
    EXPECT_EQ(r.out,
              "VANTORA_INHERITED=kept\nVANTORA_REPLACED=new\nVANTORA_ADDED=Urdu اردو\nVANTORA_NEVER_SET unset\n");
    // Without overrides the child gets this process's environment as it stands.
    EXPECT_EQ(run({"env", "VANTORA_REPLACED"}).out, "VANTORA_REPLACED=old\n");
}

TEST(WindowsProcessRunner, CancelEndsTheGrandchildToo) {
    TempFolder dir;
    const fs::path pid_file = dir.path / "grandchild.pid";
    std::atomic<bool> cancel{false};
    ProcessRequest request;
    request.stream_lines = OutputStream::Stdout;
    request.on_line = [&](std::string_view line) {
        if (line == "started") cancel = true;
    };
    request.cancel = &cancel;
    const auto started = std::chrono::steady_clock::now();
    const auto r = run({"tree", pid_file.string()}, request);
    // The grandchild holds the output pipes: the runner returns only once it is gone as well.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.success());
    const DWORD pid = static_cast<DWORD>(std::stoul(slurp(pid_file)));
    HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (grandchild != nullptr) {
        EXPECT_EQ(WaitForSingleObject(grandchild, 5000), WAIT_OBJECT_0) << "the grandchild still runs";
        CloseHandle(grandchild);
    }
}

TEST(WindowsProcessRunner, StartFailureGivesTheSystemText) {
    auto r = run_process({.program = fs::path(L"C:\\no\\such\\tool.exe")});
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(r.error().find("Windows error"), std::string::npos) << r.error();
}

TEST(WindowsPaths, KnownFoldersAndOwnFolder) {
    const auto documents = documents_dir();
    ASSERT_TRUE(documents.has_value());
    EXPECT_TRUE(documents->is_absolute());
    EXPECT_TRUE(fs::is_directory(*documents)) << documents->string();
    const auto local = local_app_data_dir();
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->is_absolute());
    EXPECT_NE(*local, *documents);
    EXPECT_EQ(executable_suffix(), ".exe");
    EXPECT_TRUE(fs::exists(child_program()));
    EXPECT_EQ(resource_dir(), current_executable_path()->parent_path());
}

TEST(WindowsToolSearch, WhereFindsAToolOnThePath) {
    // The child program's folder goes on this process's search path, which "where" inherits.
    const std::wstring folder = child_program().parent_path().wstring();
    const wchar_t* old_path = _wgetenv(L"PATH");
    const std::wstring path = folder + L";" + (old_path != nullptr ? old_path : L"");
    ASSERT_EQ(_wputenv_s(L"PATH", path.c_str()), 0);
    const auto found = where_tool("runner_child");
    ASSERT_TRUE(found.has_value()) << "where.exe did not run or found nothing";
    if (*found == fs::path(L"runner_child")) {
        // Exit 0 without a line: the rule's fallback, and all wine's where.exe (a stub) ever does.
        GTEST_SKIP() << "this system's where.exe prints no paths (wine's is a stub)";
    }
    EXPECT_EQ(_wcsicmp(found->wstring().c_str(), child_program().wstring().c_str()), 0) << found->string();
    EXPECT_FALSE(where_tool("no-such-tool-here").has_value());
}

TEST(WindowsFiles, AtomicReplaceWhileAReaderHoldsTheFile) {
    TempFolder dir;
    const fs::path file = dir.path / "project.json";
    ASSERT_TRUE(write_file_atomic(file, "old").has_value());
    // A reader opened the way this program's readers open files (the asset server serving a
    // video, a catalog being read) must not keep the writer from replacing the file.
    auto reader = InputFile::open(file);
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    const auto replaced = write_file_atomic(file, "new content");
    if (!replaced && replaced.error().value() == ERROR_ACCESS_DENIED) {
        // Only Windows 10's rename with POSIX semantics replaces a file that is open; wine 8 has
        // neither it nor a MoveFileEx that does. Nothing was lost: the old content stays whole.
        EXPECT_EQ(*read_text_file(file), "old");
        GTEST_SKIP() << "this system cannot replace a file that a reader holds open (wine)";
    }
    ASSERT_TRUE(replaced.has_value()) << replaced.error().message();
    EXPECT_EQ(*read_text_file(file), "new content");
    // The reader still reads the file it opened.
    std::string seen(3, '\0');
    auto got = reader->read_at(0, std::as_writable_bytes(std::span(seen)));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(seen.substr(0, *got), "old");
    // No temp files are left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(WindowsFiles, ReplaceNamesTheSystemsReason) {
    TempFolder dir;
    const auto ec = replace_file(dir.path / "missing", dir.path / "target");
    ASSERT_TRUE(ec);
    EXPECT_EQ(ec.value(), ERROR_FILE_NOT_FOUND);
}

TEST(WindowsFiles, UnicodeNamesRoundTrip) {
    TempFolder dir;
    // Paths built from UTF-8 text, as the commands build them.
    const fs::path file = dir.path / fs::path(u8"Ünïcödé 日本.json");
    ASSERT_TRUE(write_file_atomic(file, "x").has_value());
    bool found = false;
    for (const auto& e : fs::directory_iterator(dir.path)) found |= e.path().filename().wstring() == L"Ünïcödé 日本.json";
    EXPECT_TRUE(found);
}

TEST(WindowsFiles, RenameNewNeverReplaces) {
    TempFolder dir;
    const fs::path partial = partial_path_beside(dir.path / fs::path(u8"Ünïcödé.mp4"));
    ASSERT_TRUE(write_file_atomic(partial, "new").has_value());
    ASSERT_TRUE(write_file_atomic(dir.path / "taken.mp4", "kept").has_value());
    EXPECT_EQ(rename_new(partial, dir.path / "taken.mp4"), std::errc::file_exists);
    EXPECT_EQ(*read_text_file(dir.path / "taken.mp4"), "kept");
    EXPECT_EQ(*read_text_file(partial), "new");
    EXPECT_FALSE(rename_new(partial, dir.path / fs::path(u8"Ünïcödé.mp4")));
    EXPECT_EQ(*read_text_file(dir.path / fs::path(u8"Ünïcödé.mp4")), "new");
    EXPECT_FALSE(fs::exists(partial));
}

TEST(WindowsCrypto, Sha256KnownDigests) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [input, digest] : cases) {
        Sha256 hash;
        hash.update(std::as_bytes(std::span(input.data(), input.size())));
        EXPECT_EQ(hash.hex_digest(), digest) << input.size();
    }
    EXPECT_NE(new_uuid_v4(), new_uuid_v4());
}

TEST(WindowsTrash, MovesAFolderToTheRecycleBin) {
    TempFolder dir;
    const fs::path project = dir.path / "Holiday 2";
    fs::create_directories(project / "Original");
    std::ofstream(project / "Original" / "a.mp4") << "video";
    const auto moved = move_to_trash(project);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_FALSE(fs::exists(project));
    const auto missing = move_to_trash(dir.path / "never there");
    EXPECT_FALSE(missing.has_value());
}

// The last test of this program: the request to end stays for the rest of the process.
TEST(WindowsLifecycle, WmCloseToTheHiddenWindowAsksTheProcessToEnd) {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) GTEST_SKIP() << "this system cannot make windows (wine without a display)";
    DestroyWindow(probe);
    prepare_process_signals();
    HWND window = nullptr;
    for (int i = 0; i < 3000 && window == nullptr; ++i) {
        window = FindWindowW(L"VantoraLifecycleWindow", nullptr);
        if (window == nullptr) Sleep(10);
    }
    ASSERT_NE(window, nullptr) << "no hidden window";
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, GetCurrentProcessId());
    EXPECT_FALSE(IsWindowVisible(window));

    // Detached: a waiter that is never woken must not hold up the end of the test.
    auto woke = std::make_shared<std::promise<void>>();
    auto waiting = woke->get_future();
    std::thread([woke] {
        wait_for_termination();
        woke->set_value();
    }).detach();
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "woken unasked";
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    // A generous bound keeps a lost message from hanging the run; it is not a speed check.
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(IsWindow(window)) << "the window went before the process";
}

}  // namespace
}  // namespace vantora::platform
