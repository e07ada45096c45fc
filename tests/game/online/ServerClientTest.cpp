// The server client as the game uses it: requests go out through the real
// HTTP client, replies come back through the main-thread queue while the
// headless harness steps frames. A stub server answers with chosen bodies
// to cover every reply rule and records what was sent; the real server
// covers the registration end to end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/SilentPort.h"
#include "ServerHarness.h"
#include "TestDir.h"
#include "engine/backends/headless/HeadlessHarness.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/UserDefault.h"
#include "engine/ui/Label.h"
#include "game/device/DesktopDeviceServices.h"
#include "game/online/ServerAddress.h"
#include "game/online/WaitingView.h"
#include "game/online/screens/WaitingOverlay.h"
#include "game/popups/CommonUtils.h"
#include "game/progress/InfoUtils.h"
#include "game/progress/LocalLanguage.h"
#include "game/progress/Player.h"
#include "game/progress/ProgressKeys.h"

namespace {

using engine::HeadlessHarness;

// One request as the stub server saw it.
struct Seen {
    std::string requestLine;
    std::string body;
};

// Answers every request with `reply` (an HTTP body, sent with status 200),
// or closes the connection without a reply when `drop` is set.
class StubServer {
public:
    StubServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 16);
        thread_ = std::thread([this] { loop(); });
    }
    ~StubServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void setReply(std::string body, bool drop = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(body);
        drop_ = drop;
    }
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    void loop() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string data;
            char buf[4096];
            size_t need = std::string::npos;
            while (true) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                data.append(buf, static_cast<size_t>(n));
                size_t head = data.find("\r\n\r\n");
                if (head != std::string::npos && need == std::string::npos) {
                    size_t cl = data.find("Content-Length: ");
                    size_t length = cl == std::string::npos ? 0 : std::stoul(data.substr(cl + 16));
                    need = head + 4 + length;
                }
                if (need != std::string::npos && data.size() >= need) break;
            }
            size_t head = data.find("\r\n\r\n");
            std::string reply;
            bool drop;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back({data.substr(0, data.find("\r\n")),
                                 head == std::string::npos ? "" : data.substr(head + 4)});
                reply = reply_;
                drop = drop_;
            }
            if (!drop) {
                std::string out = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) +
                                  "\r\nConnection: close\r\n\r\n" + reply;
                ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }

    int fd_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string reply_;
    bool drop_ = false;
    std::vector<Seen> seen_;
};

// A loopback socket that listens but never accepts: the kernel takes the
// connection and the request then waits for ever. The server address points
// at it; the caller closes the socket.
int listenWithoutAnswering() {
    int port = 0;
    const int fd = proverb_test::listenWithoutAnswering(port);
    if (fd >= 0) ServerAddress::set("http://127.0.0.1:" + std::to_string(port));
    return fd;
}

struct Outcome {
    int calls = 0;
    bool ok = false;
    std::string text;
};

class ServerClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* files = engine::FileUtils::getInstance();
        files->setWritablePath(dir.path());
        files->setDefaultResourceRoot(PROVERB_ASSET_DIR);
        files->setSearchPaths({"res"});
        engine::UserDefault::resetForTests();
        InfoUtils::destroyInstance();
        LocalLanguage::destroyInstance();
        harness.emplace();
        harness->run(engine::Scene::create());
        harness->step();
        // As start-up installs it.
        waiting_view::install(waiting_overlay::show);
    }
    void TearDown() override {
        waiting_view::install(nullptr);
        engine::HttpClient::destroyInstance();
        ServerAddress::set("");
        harness.reset();
        InfoUtils::destroyInstance();
        LocalLanguage::destroyInstance();
        engine::UserDefault::resetForTests();
        engine::FileUtils::destroyInstance();
    }
    // Steps frames until `done` or about 5 s of wall time.
    template <class F> bool pumpUntil(F done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            harness->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    Player::ServerCallback recordInto(Outcome& o) {
        return [&o](bool ok, const char* text) {
            ++o.calls;
            o.ok = ok;
            o.text = text;
        };
    }
    engine::Node* overlay() {
        for (engine::Node* child : harness->runningScene()->getChildren())
            if (child->getLocalZOrder() == 999) return child;
        return nullptr;
    }
    // Waits until the stub has seen `n` requests, then a little for the reply.
    void settle(StubServer& stub, size_t n) {
        pumpUntil([&] { return stub.seen().size() >= n; });
        for (int i = 0; i < 20; ++i) {
            harness->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    progress_test::TestDir dir;
    std::optional<HeadlessHarness> harness;
};

TEST_F(ServerClientTest, RequestIsAnEncryptedJsonPostToTheActionAddress) {
    StubServer stub;
    ServerAddress::set(stub.url());
    stub.setReply(CommonUtils::encrypt(R"({"status":"ok","list":[]})"));
    Outcome o;
    Player::connect("loadInvitee", {{"me", "AB12"}}, recordInto(o), false, true);
    ASSERT_TRUE(pumpUntil([&] { return o.calls > 0; }));
    auto seen = stub.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].requestLine, "POST /loadInvitee.do HTTP/1.1");
    // A request for the player's own code carries the device id too.
    EXPECT_EQ(seen[0].body, "data=" + CommonUtils::encrypt((R"({"me":"AB12","did":")" + CommonUtils::getDeviceUID() +
                                                            R"("})").c_str()));
    EXPECT_EQ(engine::HttpClient::getInstance()->getTimeoutForConnect(), 10);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.text, R"({"status":"ok","list":[]})");
}

// Every reply rule: which replies reach the callback, and with what.
TEST_F(ServerClientTest, ReplyRules) {
    struct Case {
        const char* name;
        std::string reply;
        bool drop;
        int calls;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"ok object", CommonUtils::encrypt(R"({"status":"ok"})"), false, 1, true},
        {"status error", CommonUtils::encrypt(R"({"status":"error"})"), false, 1, false},
        {"status no", CommonUtils::encrypt(R"({"status":"no"})"), false, 1, false},
        {"no status", CommonUtils::encrypt(R"({"result":"ok"})"), false, 1, false},
        {"status not a string", CommonUtils::encrypt(R"({"status":1})"), false, 1, false},
        {"array", CommonUtils::encrypt(R"([{"status":"ok"}])"), false, 1, false},
        {"not json", CommonUtils::encrypt("status ok"), false, 1, false},
        {"not a cipher text", "%%%not base64%%%", false, 1, false},
        {"empty body", "", false, 1, false},
        {"dropped connection", "", true, 1, false},
    };
    StubServer stub;
    ServerAddress::set(stub.url());
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub.setReply(c.reply, c.drop);
        Outcome o;
        Player::connect("acceptInvitation", {{"me", "X"}, {"code", "Y"}}, recordInto(o), true, true);
        ASSERT_NE(overlay(), nullptr);
        settle(stub, ++sent);
        EXPECT_EQ(o.calls, c.calls);
        EXPECT_EQ(o.ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(o.text, "");
        }
        EXPECT_EQ(overlay(), nullptr) << "the waiting overlay must go in every case";
    }
}

TEST_F(ServerClientTest, RefusedConnectionReportsFailureAndRemovesTheOverlay) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // nothing listens on this port now
    ServerAddress::set("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    Outcome o;
    Player::connect("loadInvitee", {{"me", "A"}}, recordInto(o), true, false);
    ASSERT_NE(overlay(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return o.calls > 0; }));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(overlay(), nullptr);
}

TEST_F(ServerClientTest, ServerThatNeverAnswersTimesOutAsAFailure) {
    const int silent = listenWithoutAnswering();
    ASSERT_GE(silent, 0);
    // The client keeps the HTTP client's read time-out; a short one here.
    engine::HttpClient::getInstance()->setTimeoutForRead(1);
    Outcome o;
    Player::connect("loadInvitee", {{"me", "A"}}, recordInto(o), true, true);
    ASSERT_NE(overlay(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return o.calls > 0; }));
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(overlay(), nullptr);
    ::close(silent);
}

TEST_F(ServerClientTest, WaitingOverlaySwallowsTouchesAndCountsDots) {
    const int silent = listenWithoutAnswering();
    ASSERT_GE(silent, 0);
    // The scene under the overlay must not see the tap.
    int below = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&below](engine::Touch*, engine::Event*) {
        ++below;
        return true;
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, harness->runningScene());

    Player::connect("loadInvitee", {{"me", "A"}}, nullptr, true, false);
    engine::Node* layer = overlay();
    ASSERT_NE(layer, nullptr);
    auto* label = dynamic_cast<engine::Label*>(layer->getChildren().at(0));
    ASSERT_NE(label, nullptr);
    const std::string base = LocalLanguage::getInstance()->localizedString("NetOperating");
    EXPECT_EQ(label->getString(), base);
    harness->tap(384, 683);
    EXPECT_EQ(below, 0);
    // Dots after 0.5 s steps: 1, then 5 after 2.5 s, none after 3 s.
    const std::vector<std::pair<int, size_t>> expected = {{1, 1}, {5, 5}, {6, 0}};
    int ticks = 0;
    for (auto [tick, dots] : expected) {
        while (ticks < tick) {
            harness->advance(0.5f, 1.f / 24);
            ++ticks;
        }
        ASSERT_NE(overlay(), nullptr);
        EXPECT_EQ(label->getString(), base + std::string(dots, '.')) << "after " << tick * 0.5 << " s";
    }
    engine::HttpClient::destroyInstance();
    ::close(silent);
}

// Every request that acts for the player's own code names the device too,
// under the registration's member "did"; the registration sends it once.
TEST_F(ServerClientTest, OwnCodeRequestsCarryTheDeviceId) {
    StubServer stub;
    ServerAddress::set(stub.url());
    stub.setReply(CommonUtils::encrypt(R"({"status":"ok"})"));
    DesktopDeviceServices services(engine::FileUtils::getInstance()->getWritablePath());
    const std::string device = CommonUtils::getDeviceUID();
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(Player::setIDCode("K7Q2"));
    ASSERT_TRUE(Player::setGameCenterId("G1"));
    Outcome o;
    Player::connect("loadInvitee", {{"me", "K7Q2"}}, recordInto(o), false, true);
    Player::connect("getreward", {{"me", "K7Q2"}, {"invitee", "5"}}, recordInto(o), false, true);
    Player::connect("acceptInvitation", {{"me", "K7Q2"}, {"code", "AB12"}}, recordInto(o), false, true);
    Player::gcme();
    InfoUtils::getInstance()->setStringForKey(progress_keys::kBase, progress_keys::kIDCode, "");
    Player::me();
    settle(stub, 5);
    const auto seen = stub.seen();
    ASSERT_EQ(seen.size(), 5u);
    std::vector<std::string> actions;
    for (const Seen& request : seen) {
        SCOPED_TRACE(request.requestLine);
        actions.push_back(request.requestLine.substr(6, request.requestLine.find(".do") - 6));
        ASSERT_EQ(request.body.rfind("data=", 0), 0u);
        const std::string json = CommonUtils::decrypt(request.body.substr(5).c_str());
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_TRUE(doc.IsObject()) << json;
        ASSERT_TRUE(doc.HasMember("did"));
        EXPECT_EQ(std::string(doc["did"].GetString()), device);
        int dids = 0;
        for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) dids += std::string(it->name.GetString()) == "did";
        EXPECT_EQ(dids, 1);
    }
    std::sort(actions.begin(), actions.end());
    EXPECT_EQ(actions, (std::vector<std::string>{"acceptInvitation", "gamecenter", "getreward", "loadInvitee", "me"}));
}

// A refusal clears the registration's busy flag like any other failure.
TEST_F(ServerClientTest, RefusedRegistrationCanBeRetried) {
    StubServer stub;
    ServerAddress::set(stub.url());
    DesktopDeviceServices services(engine::FileUtils::getInstance()->getWritablePath());
    stub.setReply(CommonUtils::encrypt(R"({"status":"error"})"));
    Player::me();
    settle(stub, 1);
    stub.setReply(CommonUtils::encrypt(R"({"status":"ok","me":"K7Q2"})"));
    Player::me();
    ASSERT_TRUE(pumpUntil([] {
        return InfoUtils::getInstance()->stringForKey(progress_keys::kBase, progress_keys::kIDCode) == "K7Q2";
    }));
    EXPECT_EQ(stub.seen().size(), 2u);
}

// The waiting label sits in the middle of the screen, over the dimming.
TEST_F(ServerClientTest, WaitingLabelIsCentredOnScreen) {
    const int silent = listenWithoutAnswering();
    ASSERT_GE(silent, 0);
    Player::connect("loadInvitee", {{"me", "A"}}, nullptr, true, false);
    engine::Node* layer = overlay();
    ASSERT_NE(layer, nullptr);
    auto* label = dynamic_cast<engine::Label*>(layer->getChildren().at(0));
    ASSERT_NE(label, nullptr);
    harness->advance(1.f, 1.f / 24);
    const engine::Size screen = engine::Director::getInstance()->getVisibleSize();
    const engine::Vec2 origin = engine::Director::getInstance()->getVisibleOrigin();
    const engine::Vec2 centre = label->convertToWorldSpaceAR(engine::Vec2::ZERO);
    EXPECT_NEAR(centre.x, origin.x + screen.width / 2.f, 1.f);
    EXPECT_NEAR(centre.y, origin.y + screen.height / 2.f, 1.f);
    EXPECT_GT(label->getContentSize().width, 0.f);
    engine::HttpClient::destroyInstance();
    ::close(silent);
}

// A request still out when the HTTP client shuts down lets its overlay go:
// once the scene drops it, nothing holds it.
TEST_F(ServerClientTest, OverlayOfARequestDroppedAtShutdownIsFreed) {
    const int silent = listenWithoutAnswering();
    ASSERT_GE(silent, 0);
    Player::connect("loadInvitee", {{"me", "A"}}, [](bool, const char*) {}, true, true);
    harness->step();   // the frame's autorelease pool lets go of the new overlay
    engine::Node* layer = overlay();
    ASSERT_NE(layer, nullptr);
    engine::WeakRef<engine::Node> weak(layer);
    engine::HttpClient::destroyInstance();
    layer->removeFromParent();
    EXPECT_EQ(weak.get(), nullptr);
    ::close(silent);
}

TEST_F(ServerClientTest, AppInstalledRegistCountsEightHours) {
    EXPECT_FALSE(CommonUtils::appInstalledRegist());  // fresh install: stores the time
    const char* key = "C7670FC6-71B0-4989-B108-A2A8C624B3FD";
    std::string stored = InfoUtils::getInstance()->stringForKey(progress_keys::kBase, key);
    ASSERT_FALSE(stored.empty());
    const long long now = std::stoll(stored);
    EXPECT_FALSE(CommonUtils::appInstalledRegist());
    // Just inside eight hours (a margin for a slow machine: the check reads
    // the clock again), then just past them.
    InfoUtils::getInstance()->setStringForKey(progress_keys::kBase, key, std::to_string(now - 28790).c_str());
    EXPECT_FALSE(CommonUtils::appInstalledRegist());
    InfoUtils::getInstance()->setStringForKey(progress_keys::kBase, key, std::to_string(now - 28802).c_str());
    EXPECT_TRUE(CommonUtils::appInstalledRegist());
}

TEST_F(ServerClientTest, MeSendsOnceWhileBusyAndNothingOnceRegistered) {
    StubServer stub;
    ServerAddress::set(stub.url());
    stub.setReply(CommonUtils::encrypt(R"({"status":"ok","me":"K7Q2"})"));
    DesktopDeviceServices services(engine::FileUtils::getInstance()->getWritablePath());
    Player::me();
    Player::me();  // still busy: no second request
    ASSERT_TRUE(pumpUntil([] {
        return InfoUtils::getInstance()->stringForKey(progress_keys::kBase, progress_keys::kIDCode) == "K7Q2";
    }));
    settle(stub, 1);
    EXPECT_EQ(stub.seen().size(), 1u);
    Player::me();  // code stored, nothing new to tell
    settle(stub, 1);
    EXPECT_EQ(stub.seen().size(), 1u);
}

TEST_F(ServerClientTest, MeWithoutAUsableCodeIsRetried) {
    StubServer stub;
    ServerAddress::set(stub.url());
    DesktopDeviceServices services(engine::FileUtils::getInstance()->getWritablePath());
    stub.setReply(CommonUtils::encrypt(R"({"status":"ok","me":""})"));
    Player::me();
    settle(stub, 1);
    EXPECT_EQ(InfoUtils::getInstance()->stringForKey(progress_keys::kBase, progress_keys::kIDCode), "");
    Player::me();  // the busy flag was cleared
    settle(stub, 2);
    EXPECT_EQ(stub.seen().size(), 2u);
}

TEST_F(ServerClientTest, MeRegistersWithTheRealServer) {
    servertest::TestStore store(servertest::Backend::Sqlite);
    ASSERT_TRUE(store.ready());
    // The server's defaults: the game's requests carry its device id.
    auto server = store.start({});
    ASSERT_TRUE(server && server->running());
    ServerAddress::set("http://127.0.0.1:" + std::to_string(server->port()));
    DesktopDeviceServices services(engine::FileUtils::getInstance()->getWritablePath());
    Player::me();
    ASSERT_TRUE(pumpUntil([] {
        return !InfoUtils::getInstance()->stringForKey(progress_keys::kBase, progress_keys::kIDCode).empty();
    }));
    const std::string code = InfoUtils::getInstance()->stringForKey(progress_keys::kBase, progress_keys::kIDCode);

    // Accepting one's own code is refused by the server ("self").
    Outcome o;
    Player::connect("acceptInvitation", {{"me", code}, {"code", code}}, recordInto(o), true, true);
    ASSERT_TRUE(pumpUntil([&] { return o.calls > 0; }));
    ASSERT_TRUE(o.ok);
    rapidjson::Document doc;
    doc.Parse(o.text.c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["result"].GetString(), "self");
}

}  // namespace
