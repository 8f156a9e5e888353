// Uploads through the loopback bridge (POST /upload/video_import_upload, the file as the body)
// beside local imports of the same bytes: same record, same checks and messages; a body that
// breaks off or comes short leaves no file and no record.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>

#include "bridge/http_bridge.hpp"
#include "integration/projects_bridge_client.hpp"
#include "json/reader.hpp"
#include "lib/application.hpp"
#include "core/random_id.hpp"
#include "services/import/file_hash_service.hpp"
#include "services/import/video_import_rules.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::BridgeClient;
using testing::BridgeReply;
using testing::EnvOverride;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Token handed to the bridge at construction; every request here carries it, through the client
// for commands and as a header on the raw uploads, so each refusal comes from the import rather
// than from a missing token.
constexpr const char* kToken = "upload-import-test-token-0123456789";

// Fills each byte with the low eight bits of one draw from a Mersenne Twister seeded with `seed`,
// so the same size and seed always give the same bytes for both the local and the uploaded import.
std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// Collects the entry names of one folder as a sorted set; the error_code overload makes a folder
// that cannot be opened give an empty set instead of throwing.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

// Member order matters: the environment override is declared before the Application so HOME and
// the XDG folders point into the temporary home when the application is built, and the bridge is
// built from that application's router, context and events.
class UploadImport : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port; start answers the port actually bound, or an
        // error whose message the assertion prints.
        auto port = bridge_.start(0);
        ASSERT_TRUE(port.has_value()) << port.error().message;
        port_ = *port;
        client_ = std::make_unique<BridgeClient>(port_, kToken);
    }
    // Stops the server before the members are destroyed, so no request is still being served while
    // the application goes away.
    void TearDown() override { bridge_.stop(); }

    // Creates a project through the bridge and answers its id and folder; a failed create is only
    // an EXPECT, so the reads of "id" and "path" that follow act on whatever body came back.
    std::pair<std::string, fs::path> project(const std::string& name) {
        const BridgeReply created = client_->call("projects_create", Json{{"name", name}});
        EXPECT_TRUE(created.ok()) << created.body.dump();
        return {created.body["id"].get<std::string>(), created.body["path"].get<std::string>()};
    }

    // Posts `body` as the raw file, with the arguments wrapped as {"input": ...}, written
    // compactly and URL-encoded into the `args` query parameter. A failed connection answers a
    // default BridgeReply; a reply body that is not strict JSON is kept as a JSON string so
    // assertions can still print it.
    BridgeReply upload(const Json& input, const std::string& body) {
        httplib::Client http("127.0.0.1", port_);
        // Two minutes covers copying and hashing a multi-MiB body before the bridge answers.
        http.set_read_timeout(120, 0);
        const std::string args = json::write_compact(Json{{"input", input}});
        const std::string path = "/upload/video_import_upload?args=" + httplib::detail::encode_query_param(args);
        auto res = http.Post(path.c_str(), {{"X-Vantora-Token", kToken}}, body, "application/octet-stream");
        BridgeReply reply;
        if (!res) return reply;
        reply.status = res->status;
        auto parsed = json::parse_strict(res->body);
        reply.body = parsed ? *parsed : Json(res->body);
        return reply;
    }

    // Sends the request head announcing `announced` bytes, then `sent` of them, then ends its side
    // of the connection; answers the status line the bridge sent back, if any.
    std::string cut_upload(const Json& input, std::size_t announced, const std::string& sent) {
        // A raw socket rather than httplib, since httplib's Post would set Content-Length from the
        // body it is given; here the announced length must be larger than what is actually sent.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string args = json::write_compact(Json{{"input", input}});
        // Written by hand: the same query arguments as upload(), the token header and a
        // Content-Length of `announced`, then the blank line that ends the head.
        const std::string head = "POST /upload/video_import_upload?args=" + httplib::detail::encode_query_param(args) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nX-Vantora-Token: " + kToken +
                                 "\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n";
        const std::string all = head + sent;
        for (std::size_t done = 0; done < all.size();) {
            // MSG_NOSIGNAL keeps a bridge that closes early from raising SIGPIPE in the test
            // process; a send of 0 or less stops the loop with the rest unsent.
            const auto n = ::send(fd, all.data() + done, all.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        // After the write side is shut down the bridge reaches end of stream short of the
        // announced length; one recv of up to 4096 bytes is enough to hold a status line.
        std::string reply(4096, '\0');
        const auto got = ::recv(fd, reply.data(), reply.size(), 0);
        ::close(fd);
        // A recv of 0 (closed without a reply) or -1 leaves an empty string, which the cut-body
        // test accepts as "no answer".
        reply.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        // Only the status line is kept, such as "HTTP/1.1 400 Bad Request"; if no "\r\n" arrived,
        // find gives npos and the whole reply is returned.
        return reply.substr(0, reply.find("\r\n"));
    }

    TempDir home_;
    TempDir sources_;
    // Points HOME and both XDG folders into the temporary home so the workspace and config the
    // application creates land there and are removed with it.
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    // A source folder that does not exist and no search path, so the application finds no external
    // tool.
    Application app_{[] {
        ToolSearchRoots roots;
        roots.source_dir = "/nonexistent/src";
        return roots;
    }()};
    HttpBridge bridge_{app_.router(), app_.context(), app_.events(), {}, kToken};
    int port_ = 0;
    std::unique_ptr<BridgeClient> client_;
};

// Runs a local import and an upload of the same bytes twice, first fully hashed and then with
// skipHash, each time into a fresh pair of projects so the upload is never a duplicate of the
// local import.
TEST_F(UploadImport, TheSameRecordAsALocalImportOfTheSameBytes) {
    // 3 MiB + 17 bytes, so the copy spans several 1 MiB chunks and ends on a short one.
    const std::string content = random_bytes(3 * 1048576 + 17, 7);
    const fs::path source = sources_ / "My Talk (final).mov";
    write_file(source, content);
    for (const bool skip_hash : {false, true}) {
        const auto [local_id, local_dir] = project(skip_hash ? "Local fast" : "Local");
        const auto [upload_id, upload_dir] = project(skip_hash ? "Upload fast" : "Upload");
        const BridgeReply local = client_->call("video_import_file", Json{{"projectId", local_id}, {"sourcePath", source.string()},
                                                                          {"jobId", new_uuid_v4()}, {"autoProcess", false},
                                                                          {"skipHash", skip_hash}});
        ASSERT_TRUE(local.ok()) << local.body.dump();
        const BridgeReply uploaded = upload(Json{{"projectId", upload_id}, {"fileName", "My Talk (final).mov"}, {"jobId", new_uuid_v4()},
                                                 {"autoProcess", false}, {"skipHash", skip_hash}},
                                            content);
        ASSERT_TRUE(uploaded.ok()) << uploaded.body.dump();
        // Only fields that depend on the bytes, the name and the options are compared; id,
        // absolutePath and importedAt differ between the two projects.
        for (const char* key : {"originalFileName", "storedFileName", "relativePath", "fileHash", "fileSizeBytes", "mimeType",
                                "extension", "processingStatus"}) {
            EXPECT_EQ(uploaded.body[key], local.body[key]) << key << (skip_hash ? " (skipHash)" : "");
        }
        // With skipHash the hash comes from the size and name alone (3145745 bytes and "My Talk
        // (final).mov"); otherwise it is the SHA-256 of the content.
        EXPECT_EQ(uploaded.body["fileHash"], skip_hash ? fast_file_hash(content.size(), "My Talk (final).mov") : sha256_hex(content));
        // The stored name turns the space and both parentheses into underscores: "My Talk
        // (final).mov" becomes "My_Talk__final_.mov".
        EXPECT_EQ(read_file(upload_dir / "Original" / "My_Talk__final_.mov"), content);
        // A single entry in Original shows the upload left no temporary file beside the stored
        // one.
        EXPECT_EQ(names_in(upload_dir / "Original"), (std::set<std::string>{"My_Talk__final_.mov"}));
        // And the same file again, either way, is a duplicate.
        const BridgeReply again = upload(Json{{"projectId", local_id}, {"fileName", "My Talk (final).mov"}, {"jobId", new_uuid_v4()},
                                              {"autoProcess", false}, {"skipHash", skip_hash}},
                                         content);
        // This upload targets the local project, which already holds these bytes, so the refusal
        // comes from duplicate detection against a record made by a local import.
        EXPECT_EQ(again.status, 400);
        EXPECT_EQ(again.code(), "DUPLICATE_FILE");
        // The refused upload added nothing next to the local import's file.
        EXPECT_EQ(names_in(local_dir / "Original").size(), 1u);
    }
}

// Every case must be refused by the upload route and by video_import_validate_upload, and the two
// messages must be word for word the same.
TEST_F(UploadImport, RefusalsAreTheLocalImportsOwn) {
    const auto [id, dir] = project("Refusals");
    struct Case {
        std::string name;
        std::size_t size;
        std::optional<std::uint64_t> limit;
        const char* code;
    };
    // An extension outside the allowed video list, a body over a 1024-byte limit, an empty body,
    // and a name from which no file name can be taken.
    for (const auto& c : std::vector<Case>{{"notes.txt", 10, std::nullopt, "UNSUPPORTED_FORMAT"},
                                           {"big.mp4", 2048, 1024, "FILE_TOO_LARGE"},
                                           {"empty.mp4", 0, std::nullopt, "EMPTY_FILE"},
                                           {"../../", 10, std::nullopt, "INVALID_PATH"}}) {
        Json input{{"projectId", id}, {"fileName", c.name}, {"jobId", new_uuid_v4()}, {"autoProcess", false}};
        if (c.limit) input["maxFileSizeBytes"] = *c.limit;
        // The body is `size` copies of 'x'; each refusal here rests on the name or the size, not
        // on the content.
        const BridgeReply reply = upload(input, std::string(c.size, 'x'));
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_EQ(reply.code(), c.code) << c.name;
        // The validation command gets the same name and size as the upload, plus the limit only
        // when the case sets one.
        const BridgeReply checked = client_->call(
            "video_import_validate_upload",
            c.limit ? Json{{"fileName", c.name}, {"fileSizeBytes", c.size}, {"maxFileSizeBytes", *c.limit}}
                    : Json{{"fileName", c.name}, {"fileSizeBytes", c.size}});
        ASSERT_TRUE(checked.ok());
        EXPECT_EQ(checked.body["valid"], false) << c.name;
        EXPECT_EQ(checked.body["errorMessage"], reply.message()) << c.name;
    }
    // Input without fileName is refused as INVALID_ARGS with a message that names the missing
    // field.
    const BridgeReply missing = upload(Json{{"projectId", id}, {"jobId", "j"}}, "abc");
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.code(), "INVALID_ARGS");
    EXPECT_NE(missing.message().find("fileName"), std::string::npos) << missing.message();
    // None of the refused uploads left anything in the project's Original folder.
    EXPECT_TRUE(names_in(dir / "Original").empty());
}

TEST_F(UploadImport, ABodyThatEndsShortOfItsLengthLeavesNothing) {
    const auto [id, dir] = project("Cut");
    const Json input{{"projectId", id}, {"fileName", "cut.mp4"}, {"jobId", new_uuid_v4()}, {"autoProcess", false}};
    // The head announces 5 MiB but only 2 MiB + 5 bytes follow before the client ends its side.
    const std::string status = cut_upload(input, 5 * 1048576, random_bytes(2 * 1048576 + 5, 3));
    // The bridge may answer before it notices the end, or not at all: either way nothing is kept.
    EXPECT_TRUE(status.empty() || status.find(" 400 ") != std::string::npos) << status;
    // Reads the project back through the bridge to show no video record was added.
    const BridgeReply project_now = client_->call("projects_get", Json{{"id", id}});
    ASSERT_TRUE(project_now.ok());
    EXPECT_TRUE(project_now.body["videos"].empty());
    // No partial file is left in Original after the cut body.
    EXPECT_TRUE(names_in(dir / "Original").empty()) << *names_in(dir / "Original").begin();
}

}  // namespace
}  // namespace vantora
