// The single-step media commands and get_video_metadata with real FFmpeg through the loopback
// bridge. None of them may change project.json.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "integration/processing_support.hpp"
#include "services/processing/waveform_peaks.hpp"

namespace vantora {
namespace {

using namespace testing::processing;
using testing::read_file;
using testing::TempDir;
using testing::BridgeClient;
using testing::BridgeReply;
using testing::write_file;

// Lists every entry of a folder, not only logs; a missing folder yields an empty list because the
// error_code overload is used.
std::vector<fs::path> logs_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
    return out;
}

// Processes whose parent is this one, from the kernel's table.
std::vector<int> child_processes() {
    // Scans /proc and reads each numeric entry's stat file for its parent pid.
    std::vector<int> children;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Skips /proc entries that are not process ids.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        // "pid (comm) state ppid …"; comm may hold spaces and parentheses, so read after the last ')'.
        const auto close = stat.rfind(')');
        // A process that ended between listing and reading leaves no stat text and is skipped.
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid()) children.push_back(std::stoi(name));
    }
    return children;
}

// A live stream through a named pipe: the writer hands FFmpeg the first part of an MPEG-TS file,
// then holds the pipe open, so FFmpeg writes what it can of its output and waits for more. A
// command is caught that way in the middle of its FFmpeg run, for as long as the test needs.
class PipedStream {
public:
    // Creates the FIFO at once and starts the writer thread, which waits there for a reader; head
    // is the number of bytes sent before the pause.
    PipedStream(fs::path fifo, std::string bytes, std::size_t head)
        : fifo_(std::move(fifo)), bytes_(std::move(bytes)), head_(head) {
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0644), 0) << fifo_;
        writer_ = std::thread([this] { write(); });
    }
    // Closing without the rest also joins the writer, so no thread outlives the object.
    ~PipedStream() { finish(false); }

    // True once the first part is in the pipe.
    bool head_written() const { return head_written_.load(); }
    // Ends the stream: with `rest`, the rest of the file first (a reader that still waits then
    // finishes); without, the pipe just closes.
    void finish(bool rest) {
        {
            std::lock_guard lock(mutex_);
            // Only the first call decides whether the rest is sent; later calls return without
            // waiting.
            if (finished_) return;
            finished_ = true;
            send_rest_ = rest;
        }
        // Wakes the writer both while it retries the open and while it holds the pipe after the
        // head.
        changed_.notify_all();
        if (writer_.joinable()) writer_.join();
    }

private:
    // Runs on the writer thread for the object's whole life.
    void write() {
        // A reader that is gone gives EPIPE here instead of ending the test program.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        // Blocks SIGPIPE for this thread only, so a write after FFmpeg exits fails with EPIPE.
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        int fd = -1;
        // Opened without blocking, so a test that never gets a reader still ends.
        while (fd < 0) {
            // A non-blocking write open of a FIFO fails while nobody reads it, so this retries
            // every 10 ms until FFmpeg opens the pipe or finish is called.
            fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) break;
            std::unique_lock lock(mutex_);
            // finish came first: give up without ever writing.
            if (changed_.wait_for(lock, std::chrono::milliseconds(10), [&] { return finished_; })) return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Writes until the part is sent or a write fails; a failure silently ends this part.
        auto send = [&](std::string_view part) {
            while (!part.empty()) {
                const ssize_t n = ::write(fd, part.data(), part.size());
                if (n <= 0) return;
                part.remove_prefix(static_cast<std::size_t>(n));
            }
        };
        // Blocking mode was restored just before, so this waits for FFmpeg to read rather than
        // failing with EAGAIN.
        send(std::string_view(bytes_).substr(0, head_));
        // Set once the head send returns, which the test reads through head_written.
        head_written_ = true;
        std::unique_lock lock(mutex_);
        // Keeps the pipe open, so FFmpeg waits for more input, until finish is called.
        changed_.wait(lock, [&] { return finished_; });
        if (send_rest_) send(std::string_view(bytes_).substr(head_));
        ::close(fd);
    }

    fs::path fifo_;
    std::string bytes_;
    std::size_t head_;
    std::atomic<bool> head_written_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    bool send_rest_ = false;
    std::thread writer_;
};

// The 35-second clip as an MPEG-TS stream, which FFmpeg can read from a pipe from its start.
const std::string& wide_stream_bytes() {
    // Both statics live for the whole test program, so the conversion runs once and its folder
    // stays alive.
    static TempDir folder;
    static const std::string bytes = [] {
        const fs::path ts = folder / "wide35.ts";
        // Repackages the streams into MPEG-TS with -c copy, without re-encoding.
        run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", clip(Clip::Wide35).string(), "-c", "copy",
                            "-f", "mpegts", ts.string()});
        return read_file(ts);
    }();
    return bytes;
}

// A tmpfs of `size` mounted over `folder`, its earlier files copied in (needs root).
class SmallDisk {
public:
    // Reads every existing entry first, because the mount hides them.
    SmallDisk(const fs::path& folder, const char* size) : folder_(folder) {
        std::vector<std::pair<fs::path, std::string>> kept;
        for (const auto& e : fs::directory_iterator(folder)) kept.emplace_back(e.path(), read_file(e.path()));
        const std::string options = std::string("size=") + size;
        // Mounting needs root; on failure error_ is set, nothing is mounted and the caller skips
        // the test.
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            error_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        // Puts the earlier files back, now inside the small tmpfs.
        for (const auto& [path, bytes] : kept) write_file(path, bytes);
    }
    ~SmallDisk() {
        // Unmounting drops the tmpfs contents and shows the original files again.
        if (mounted_) ::umount(folder_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    const std::string& error() const { return error_; }

private:
    fs::path folder_;
    bool mounted_ = false;
    std::string error_;
};

class ProcessingCommands : public ProcessingFixture {
protected:
    // The project.json text, to show a command left it alone.
    std::string project_text(const ProjectRef& p) { return read_file(project_json_path(p.folder)); }

    // Writes under the application's file locks, changing only the video whose id matches; an
    // unknown id changes nothing.
    void set_recorded_duration(const ProjectRef& p, const std::string& id, double seconds) {
        auto saved = update_project(app_.context().state.file_locks, p.folder, [&](ProjectConfig& c) -> Result<void> {
            for (auto& v : c.videos) {
                if (v.id == id) v.durationSeconds = seconds;
            }
            return {};
        });
        ASSERT_TRUE(saved.has_value());
    }
};

TEST_F(ProcessingCommands, MetadataOfAProjectVideoIsLoggedInTheProject) {
    const auto project = create_project("Meta");
    const auto id = add_video(project, clip(Clip::Wide35), "a.mp4");
    const auto silent = add_video(project, clip(Clip::Silent4), "b.mp4");
    const auto before = project_text(project);

    auto reply = call("get_video_metadata", Json{{"videoPath", stored_video(project, id)->absolutePath},
                                                 {"projectId", project.id},
                                                 {"videoId", id}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    // Compares the key list in order, so the reply's field order is checked too.
    EXPECT_EQ(keys_of(reply.body), (std::vector<std::string>{"durationSeconds", "width", "height", "fps", "bitrate",
                                                             "videoCodec", "audioCodec", "rotation"}));
    EXPECT_EQ(reply.body["durationSeconds"], 35.0);
    EXPECT_EQ(reply.body["width"], 1600);
    EXPECT_EQ(reply.body["height"], 900);
    EXPECT_EQ(reply.body["fps"], 5.0);
    // The video stream's own bit rate, below the container's.
    EXPECT_GT(reply.body["bitrate"].get<std::uint64_t>(), 100000u);
    EXPECT_EQ(reply.body["videoCodec"], "h264");
    EXPECT_EQ(reply.body["audioCodec"], "aac");
    EXPECT_EQ(reply.body["rotation"], 0);

    auto logs = logs_in(project.folder / "Logs");
    ASSERT_EQ(logs.size(), 1u);
    // The log file name carries the video id.
    EXPECT_TRUE(logs[0].filename().string().starts_with("ffmpeg_" + id + "_")) << logs[0];
    const auto log = read_file(logs[0]);
    // Each log section starts with a header line, then the exit status, then the captured stdout,
    // here ffprobe's JSON.
    EXPECT_TRUE(log.starts_with("\n=== ffprobe ===\nstatus: exit status: 0\nstdout:\n{")) << log.substr(0, 200);
    EXPECT_NE(log.find("\"codec_name\": \"h264\""), std::string::npos);
    EXPECT_NE(log.find("\nstderr:\n"), std::string::npos);

    auto no_audio = call("get_video_metadata", Json{{"videoPath", stored_video(project, silent)->absolutePath},
                                                    {"projectId", project.id},
                                                    {"videoId", silent}});
    ASSERT_TRUE(no_audio.ok()) << no_audio.body.dump();
    EXPECT_EQ(no_audio.body["audioCodec"], Json(nullptr));
    EXPECT_EQ(no_audio.body["width"], 320);
    // After two metadata calls project.json is byte for byte as before.
    EXPECT_EQ(project_text(project), before);
}

TEST_F(ProcessingCommands, MetadataFailures) {
    const auto project = create_project("MetaFail");
    const auto id = add_video(project, clip(Clip::Silent4), "a.mp4");
    const fs::path text_file = project.folder / "Original" / "notes.mp4";
    write_file(text_file, "this is not a video");

    struct Case {
        Json input;
        std::string code;
        std::string message;
    };
    // Outcomes: a file missing on disk, a file ffprobe cannot read, a project id that does not
    // exist, and a video id that would climb out of Logs.
    const Case cases[] = {
        {Json{{"videoPath", (project.folder / "missing.mp4").string()}, {"projectId", project.id}, {"videoId", id}},
         "VIDEO_NOT_FOUND", "Video file not found on disk."},
        {Json{{"videoPath", text_file.string()}, {"projectId", project.id}, {"videoId", id}}, "FFPROBE_FAILED",
         "ffprobe could not read the video file."},
        {Json{{"videoPath", text_file.string()}, {"projectId", new_uuid_v4()}, {"videoId", id}}, "PROJECT_NOT_FOUND",
         "Project not found."},
        // The id names the log file; one that climbs out of Logs is refused.
        {Json{{"videoPath", text_file.string()}, {"projectId", project.id}, {"videoId", "../../escape"}},
         "VIDEO_NOT_FOUND", "Video not found in project."},
    };
    for (const auto& c : cases) {
        auto reply = call("get_video_metadata", c.input);
        EXPECT_EQ(reply.status, 400) << c.input.dump();
        EXPECT_EQ(reply.code(), c.code) << c.input.dump();
        EXPECT_EQ(reply.message(), c.message) << c.input.dump();
    }
    // The refused id created nothing beside the project folder.
    EXPECT_FALSE(fs::exists(project.folder.parent_path() / "escape"));
    // The failed probe is logged with FFprobe's exit status.
    auto logs = logs_in(project.folder / "Logs");
    // Of the four cases only one writes a log, the one whose ffprobe run failed.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(read_file(logs[0]).find("=== ffprobe ===\nstatus: exit status: 1\n"), std::string::npos);

    // An application without tools refuses the call with FFMPEG_NOT_FOUND, even for input that
    // carries no project fields.
    Application bare(no_tools());
    auto refused = bare.router().invoke("get_video_metadata", Json{{"input", {{"videoPath", text_file.string()}}}},
                                        bare.context());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "FFMPEG_NOT_FOUND");
}

TEST_F(ProcessingCommands, MetadataWithoutProjectLogsUnderTheCurrentFolder) {
    TempDir here;
    const auto previous = fs::current_path();
    // The current folder is put back before any ASSERT, so a failure cannot leave later tests in
    // this folder.
    fs::current_path(here.path());
    auto reply = call("get_video_metadata", Json{{"videoPath", clip(Clip::Tone3).string()}});
    fs::current_path(previous);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(reply.body["durationSeconds"], 3.0);
    auto logs = logs_in(here / "Logs");
    ASSERT_EQ(logs.size(), 1u);
    // With no video id the log name uses "metadata" in its place.
    EXPECT_TRUE(logs[0].filename().string().starts_with("ffmpeg_metadata_")) << logs[0];
}

TEST_F(ProcessingCommands, ExtractFramesAtGivenTimesKeepsTheirOrder) {
    const auto project = create_project("Frames");
    const auto id = add_video(project, clip(Clip::Wide35), "a.mp4");
    const auto before = project_text(project);
    // With explicit times given, intervalSecs has no effect: only the two requested frames are
    // made.
    auto reply = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"timestamps", {30, 5}}, {"intervalSecs", 1}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    // Frame files are named by milliseconds: 30 s becomes "_30000", 5 s becomes "_5000".
    const std::string first = "Thumbnails/" + id + "_30000.jpg";
    const std::string second = "Thumbnails/" + id + "_5000.jpg";
    // The poster is the first requested frame, and the given order is kept, not sorted.
    EXPECT_EQ(reply.body, (Json{{"posterPath", first}, {"thumbnailPaths", {first, second}}}));
    EXPECT_EQ(probe_facts(project.folder / first).width, 1600);
    EXPECT_EQ(probe_facts(project.folder / second).width, 1600);
    auto logs = logs_in(project.folder / "Logs");
    ASSERT_EQ(logs.size(), 1u);
    const auto log = read_file(logs[0]);
    const auto at30 = log.find("=== ffmpeg frame @ 30s ===\nstatus: exit status: 0\n");
    const auto at5 = log.find("=== ffmpeg frame @ 5s ===\nstatus: exit status: 0\n");
    EXPECT_NE(at30, std::string::npos);
    EXPECT_NE(at5, std::string::npos);
    // The log sections follow the same order as the request.
    EXPECT_LT(at30, at5);
    EXPECT_EQ(project_text(project), before);

    // An empty times list yields no frames and a null poster.
    auto none = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"timestamps", Json::array()}});
    ASSERT_TRUE(none.ok()) << none.body.dump();
    EXPECT_EQ(none.body, (Json{{"posterPath", nullptr}, {"thumbnailPaths", Json::array()}}));

    // At 1 s a frame is made; 100 s lies past the 35 s clip and fails, so 2 s is never tried.
    auto beyond = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"timestamps", {1, 100, 2}}});
    EXPECT_EQ(beyond.code(), "FFMPEG_FAILED");
    EXPECT_EQ(beyond.message(), "Failed to extract frame at 100s.");
    EXPECT_FALSE(fs::exists(project.folder / "Thumbnails" / (id + "_2000.jpg")));  // the first failure ends it
}

TEST_F(ProcessingCommands, ExtractFramesWithoutTimesOnAnUnprocessedVideo) {
    const auto project = create_project("Unprocessed");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    // No recorded duration: every batch frame after 0 s lies beyond it and is deleted.
    auto reply = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"intervalSecs", 1}});
    // No recorded duration and an interval of 1 s: only the 0 s frame survives and becomes the
    // poster.
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    const std::string poster = "Thumbnails/" + id + "_0.jpg";
    EXPECT_EQ(reply.body, (Json{{"posterPath", poster}, {"thumbnailPaths", {poster}}}));
    // Only the poster is left in Thumbnails; the batch files are gone.
    EXPECT_EQ(logs_in(project.folder / "Thumbnails"), std::vector<fs::path>{project.folder / poster});

    // Not a video: the batch fails, and with no duration the fallback has no times.
    const auto junk = add_video(project, clip(Clip::Tone3), "junk.mp4");
    // The stored file is overwritten with text, so FFmpeg cannot read it.
    write_file(stored_video(project, junk)->absolutePath, "not a video at all");
    auto empty = call("extract_frames", Json{{"projectId", project.id}, {"videoId", junk}});
    ASSERT_TRUE(empty.ok()) << empty.body.dump();
    // The batch fails, and with no duration there are no per-frame times, so the reply is empty
    // rather than an error.
    EXPECT_EQ(empty.body, (Json{{"posterPath", nullptr}, {"thumbnailPaths", Json::array()}}));

    // A recorded duration with a failing batch: one seek per frame.
    set_recorded_duration(project, junk, 2.5);
    // Duration 2.5 s at 1 s intervals gives per-frame times 0, 1 and 2; the first, at 0 s, already
    // fails.
    auto fallback = call("extract_frames", Json{{"projectId", project.id}, {"videoId", junk}, {"intervalSecs", 1}});
    EXPECT_EQ(fallback.code(), "FFMPEG_FAILED");
    EXPECT_EQ(fallback.message(), "Failed to extract frame at 0s.");
}

TEST_F(ProcessingCommands, PerFrameFallbackExtractsEveryInterval) {
    const auto project = create_project("Fallback");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    set_recorded_duration(project, id, 3.0);
    // A folder in place of the first batch file makes the batch run fail.
    fs::create_directories(project.folder / "Thumbnails" / (id + "_batch_0001.jpg"));
    // With a 3 s duration and 1 s interval the per-frame fallback makes frames at 0, 1 and 2 s.
    auto reply = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"intervalSecs", 1}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    std::vector<std::string> expected;
    for (const char* ms : {"0", "1000", "2000"}) expected.push_back("Thumbnails/" + id + "_" + ms + ".jpg");
    EXPECT_EQ(reply.body, (Json{{"posterPath", expected[0]}, {"thumbnailPaths", expected}}));
    // Each frame keeps the clip's 320-pixel width.
    for (const auto& t : expected) EXPECT_EQ(probe_facts(project.folder / t).width, 320) << t;
    const auto log = read_file(logs_in(project.folder / "Logs").at(0));
    EXPECT_NE(log.find("=== ffmpeg batch thumbnails ===\nstatus: exit status: 1"), std::string::npos);
    EXPECT_NE(log.find("=== ffmpeg frame @ 2s ==="), std::string::npos);
}

TEST_F(ProcessingCommands, CreateProxyReplacesAnEarlierOne) {
    const auto project = create_project("Proxy");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    const fs::path proxy = project.folder / "Proxy" / (id + "_proxy.mp4");
    // Stale content at the proxy path must be replaced by the new encode.
    write_file(proxy, "stale");
    const auto before = project_text(project);
    auto reply = call("create_proxy_video", Json{{"projectId", project.id}, {"videoId", id}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(reply.body, (Json{{"proxyPath", "Proxy/" + id + "_proxy.mp4"}}));
    const auto facts = probe_facts(proxy);
    EXPECT_EQ(facts.video_codec, "h264");
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.audio_codec, "aac");
    EXPECT_EQ(project_text(project), before);
    const auto log = read_file(logs_in(project.folder / "Logs").at(0));
    EXPECT_NE(log.find("=== ffmpeg proxy encode ===\nstatus: exit status: 0\n"), std::string::npos);

    // The id is a real one with "../" in front, and it is still refused.
    auto unknown = call("create_proxy_video", Json{{"projectId", project.id}, {"videoId", "../" + id}});
    EXPECT_EQ(unknown.code(), "VIDEO_NOT_FOUND");
    EXPECT_EQ(unknown.message(), "Video not found in project.");
}

TEST_F(ProcessingCommands, AFailedReEncodeKeepsTheEarlierProxy) {
    const auto project = create_project("Full disk");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    const fs::path proxy = project.folder / "Proxy" / (id + "_proxy.mp4");
    write_file(proxy, "the earlier proxy");
    // Room for the earlier proxy and little more: the new encode fails part way when it runs out.
    SmallDisk disk(proxy.parent_path(), "16k");
    // Without root the tmpfs cannot be mounted, so the test is skipped.
    if (!disk.error().empty()) GTEST_SKIP() << disk.error();

    auto reply = call("create_proxy_video", Json{{"projectId", project.id}, {"videoId", id}});
    EXPECT_EQ(reply.code(), "PROXY_FAILED") << reply.body.dump();
    EXPECT_EQ(reply.message(), "Failed to create proxy video.");
    // The earlier proxy is kept byte for byte.
    EXPECT_EQ(read_file(proxy), "the earlier proxy");
    // Only the earlier proxy remains in Proxy, with no partial file from the failed encode.
    EXPECT_EQ(logs_in(proxy.parent_path()), std::vector<fs::path>{proxy});
    const auto log = read_file(logs_in(project.folder / "Logs").at(0));
    // The log keeps FFmpeg's own out-of-space message.
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
}

// Each single-step command, stopped by the application's shutdown while its FFmpeg runs: FFmpeg is
// ended, the command fails as cancelled, and nothing it was writing is left.
TEST_F(ProcessingCommands, ShutdownStopsASingleStepAndLeavesNothingHalfWritten) {
    struct Case {
        const char* command;
        Json extra;
        const char* folder;  // where FFmpeg writes, relative to the project folder
    };
    // One case per single-step command, each writing into its own project folder.
    const Case cases[] = {
        {"create_proxy_video", Json::object(), "Proxy"},
        {"extract_frames", Json{{"intervalSecs", 2}}, "Thumbnails"},
        {"generate_waveform", Json::object(), "Temp"},
    };
    const auto& bytes = wide_stream_bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto project = create_project(std::string("Stop ") + c.command);
        const auto id = add_video(project, clip(Clip::Tone3), "live.ts");
        // The stored file becomes a pipe that delivers the first 40 % of the stream and then waits.
        const fs::path live = project.folder / "Original" / "live.ts";
        // Points the video record at the FIFO path, so FFmpeg reads the live stream.
        auto saved = update_project(app_.context().state.file_locks, project.folder, [&](ProjectConfig& p) -> Result<void> {
            p.videos.at(0).relativePath = "Original/live.ts";
            p.videos.at(0).absolutePath = live.string();
            return {};
        });
        ASSERT_TRUE(saved.has_value());
        // The head is 40 % of the stream, for example 400000 bytes of a 1000000-byte file.
        PipedStream stream(live, bytes, bytes.size() * 2 / 5);
        const fs::path output = project.folder / c.folder;

        // The test uses its own Application and shuts that one down below.
        Application local(system_tools());
        Json input = c.extra;
        input["projectId"] = project.id;
        input["videoId"] = id;
        // The command runs on its own thread so this one can watch its output and shut down while
        // it works.
        auto running = std::async(std::launch::async, [&] {
            return local.router().invoke(c.command, Json{{"input", input}}, local.context());
        });
        // FFmpeg has read what there is and written part of its output.
        bool writing = false;
        // Waits up to 3000 × 10 ms, about 30 s, for the head to be sent and a file to appear in
        // the output folder.
        for (int i = 0; i < 3000 && !writing; ++i) {
            std::error_code ec;
            writing = stream.head_written() && fs::exists(output, ec) && !fs::is_empty(output, ec);
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(writing) << "FFmpeg never wrote into " << output;
        // FFmpeg is still a child of this process at this point.
        EXPECT_FALSE(child_processes().empty());

        EXPECT_TRUE(local.shut_down(std::chrono::seconds(10)));
        // If the command does not end, the rest of the stream is sent so FFmpeg can finish and
        // get() returns.
        if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the shutdown did not stop the command";
            stream.finish(true);  // let FFmpeg end on its own
        }
        const auto result = running.get();
        EXPECT_FALSE(result.has_value()) << "the command ran to its end";
        if (!result) {
            EXPECT_EQ(result.error().code, "PROCESS_CANCELLED") << result.error().message;
            EXPECT_EQ(result.error().message, "Processing cancelled.");
        }
        // No FFmpeg process is left behind.
        EXPECT_TRUE(child_processes().empty());
        // The output folder is empty: nothing half-written remains.
        EXPECT_EQ(logs_in(output), std::vector<fs::path>{});
        // Closes the pipe; has no effect if the stream was already finished.
        stream.finish(false);
    }
}

// The same step twice at once on one video: each writes its own files and both end whole.
TEST_F(ProcessingCommands, TwoRunsOfOneStepAtOnceBothSucceed) {
    const auto project = create_project("Twice at once");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    set_recorded_duration(project, id, 3.0);
    const Json input{{"projectId", project.id}, {"videoId", id}};
    std::vector<std::future<BridgeReply>> replies;
    // Four calls at once, each through its own BridgeClient connection, two of each command.
    for (const char* command : {"create_proxy_video", "generate_waveform", "create_proxy_video", "generate_waveform"}) {
        // command is captured by value because the loop variable changes.
        replies.push_back(std::async(std::launch::async, [&, command] {
            BridgeClient other(client_port(), kToken);
            return other.call(command, input);
        }));
    }
    for (auto& r : replies) {
        const auto reply = r.get();
        EXPECT_TRUE(reply.ok()) << reply.body.dump();
    }
    const fs::path proxy = project.folder / "Proxy" / (id + "_proxy.mp4");
    // One proxy file and no leftovers.
    EXPECT_EQ(logs_in(proxy.parent_path()), std::vector<fs::path>{proxy});
    const auto facts = probe_facts(proxy);
    EXPECT_EQ(facts.video_codec, "h264");
    EXPECT_NEAR(facts.duration, 3.0, 0.2);
    auto wave = json::read_record<WaveformData>(read_file(project.folder / "Waveforms" / (id + ".json")));
    ASSERT_TRUE(wave.has_value());
    // 30 peaks for the 3 s recorded duration.
    EXPECT_EQ(wave->peaks.size(), 30u);
    std::error_code ec;
    // Both waveform runs left Temp empty.
    EXPECT_TRUE(fs::is_empty(project.folder / "Temp", ec));
}

TEST_F(ProcessingCommands, GenerateWaveformUsesTheRecordedDuration) {
    const auto project = create_project("Wave");
    const auto tone = add_video(project, clip(Clip::Tone3), "tone.mp4");
    const auto quiet = add_video(project, clip(Clip::QuietTone3), "quiet.mp4");
    const auto mute = add_video(project, clip(Clip::Silent4), "mute.mp4");
    // Reads the waveform record of one video; a missing or unreadable file counts as a test
    // failure and gives empty data.
    const auto wave_of = [&](const std::string& id) {
        auto data = json::read_record<WaveformData>(read_file(project.folder / "Waveforms" / (id + ".json")));
        EXPECT_TRUE(data.has_value());
        return data.value_or(WaveformData{});
    };

    // Never processed: duration 0, one peak over all the audio.
    auto first = call("generate_waveform", Json{{"projectId", project.id}, {"videoId", tone}});
    // With duration 0 the reply reports a single peak.
    ASSERT_TRUE(first.ok()) << first.body.dump();
    EXPECT_EQ(first.body, (Json{{"waveformPath", "Waveforms/" + tone + ".json"}, {"peakCount", 1}}));
    auto data = wave_of(tone);
    EXPECT_EQ(data.durationSeconds, 0.0);
    ASSERT_EQ(data.peaks.size(), 1u);
    EXPECT_GT(data.peaks[0], 0.05f);
    // The command writes the waveform file but leaves the video record's waveformPath unset.
    EXPECT_EQ(stored_video(project, tone)->waveformPath, std::nullopt);  // the record is not changed

    set_recorded_duration(project, tone, 3.0);
    auto again = call("generate_waveform", Json{{"projectId", project.id}, {"videoId", tone}});
    // Once the duration is 3 s, the same clip gives 30 peaks.
    EXPECT_EQ(again.body, (Json{{"waveformPath", "Waveforms/" + tone + ".json"}, {"peakCount", 30}}));
    EXPECT_EQ(wave_of(tone).durationSeconds, 3.0);

    set_recorded_duration(project, quiet, 3.0);
    auto silence = call("generate_waveform", Json{{"projectId", project.id}, {"videoId", quiet}});
    EXPECT_EQ(silence.body["peakCount"], 30);
    // The quiet tone yields 30 peaks, all exactly zero.
    EXPECT_EQ(wave_of(quiet).peaks, std::vector<float>(30, 0.0f));

    auto no_audio = call("generate_waveform", Json{{"projectId", project.id}, {"videoId", mute}});
    EXPECT_EQ(no_audio.code(), "WAVEFORM_FAILED");
    EXPECT_EQ(no_audio.message(), "Failed to extract audio for waveform. Video may have no audio track.");
    // No waveform file is written when the audio extraction fails.
    EXPECT_FALSE(fs::exists(project.folder / "Waveforms" / (mute + ".json")));
    std::error_code ec;
    // Temp is empty after a failure too.
    EXPECT_TRUE(fs::is_empty(project.folder / "Temp", ec));
}

TEST_F(ProcessingCommands, InputsAreCheckedBeforeAnythingRuns) {
    const auto project = create_project("Inputs");
    struct Case {
        const char* command;
        Json input;
    };
    // Wrong types: timestamps as a string or holding a string, intervalSecs as a string; missing
    // fields: videoId, projectId, videoPath, and cancel's input.
    const Case cases[] = {
        {"extract_frames", Json{{"projectId", project.id}, {"videoId", "v"}, {"timestamps", "30"}}},
        {"extract_frames", Json{{"projectId", project.id}, {"videoId", "v"}, {"timestamps", {1, "2"}}}},
        {"extract_frames", Json{{"projectId", project.id}, {"videoId", "v"}, {"intervalSecs", "10"}}},
        {"generate_waveform", Json{{"projectId", project.id}}},
        {"create_proxy_video", Json{{"videoId", "v"}}},
        {"get_video_metadata", Json{{"projectId", project.id}}},
        {"video_processor_cancel", Json::object()},
    };
    for (const auto& c : cases) {
        auto reply = call(c.command, c.input);
        EXPECT_EQ(reply.status, 400) << c.command << " " << c.input.dump();
        EXPECT_EQ(reply.code(), "INVALID_ARGS") << c.command << " " << c.input.dump();
    }
    // A valid-looking but unknown uuid passes the argument checks and fails at the lookup.
    auto unknown = call("extract_frames", Json{{"projectId", project.id}, {"videoId", new_uuid_v4()}});
    EXPECT_EQ(unknown.code(), "VIDEO_NOT_FOUND");
    EXPECT_EQ(unknown.message(), "Video not found in project.");
}

}  // namespace
}  // namespace vantora
