// Mail through SMTP: delivered over STARTTLS with the operator's credentials and taken out
// of the outbox; kept in the outbox when the server cannot encrypt or is not trusted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "servers/backend/mailer.h"
#include "servers/backend/outbox.h"
#include "tests/backend/smtp_listener.h"

namespace backend {
namespace {

namespace fs = std::filesystem;

// Follows a mail from Outbox through Mailer to an SMTP listener on the loopback address. Each test
// starts a listener, points the settings at its port, queues a message and lets Mailer try to send
// it. The outcome is read at both ends: what the listener received and how many .eml files are
// still in the outbox. The fixture's folder carries the process number, so test programs running
// side by side do not share one.
struct MailFixture : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("korvo-mail-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir / "outbox"); }
    void TearDown() override { fs::remove_all(dir); }

    BackendSettings settings(int port) const {
        BackendSettings s;
        s.outboxDir = (dir / "outbox").string();
        s.smtpUrl = "smtp://127.0.0.1:" + std::to_string(port);
        s.smtpUser = "mailer";
        s.smtpPassword = "mail-pass";
        s.mailFrom = "accounts@korvo.test";
        return s;
    }
    std::size_t queued() const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir / "outbox"))
            n += e.path().extension() == ".eml";
        return n;
    }
};

// Asks every 10 ms, up to 1000 times, so for about 10 seconds, and once more at the end to catch a
// change during the last pause.
template <class Done>
bool waitUntil(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST_F(MailFixture, DeliveredOverStartTlsAndTakenOutOfTheOutbox) {
    testing::SmtpListener smtp(dir);
    BackendSettings s = settings(smtp.port());
    // This makes the listener's certificate trusted; the test below leaves it out to get the
    // refusal.
    s.smtpCaFile = smtp.caFile();
    Outbox outbox(s.outboxDir, s.mailFrom);
    ASSERT_TRUE(outbox.send("ann@example.org", "Verify your account", "open this link"));
    Mailer mailer(s);
    EXPECT_NE(mailer.describe().find("STARTTLS required"), std::string::npos);
    // Waits for both ends, as the listener can have the message before its file has left the
    // outbox.
    ASSERT_TRUE(waitUntil([&] { return smtp.received().size() == 1 && queued() == 0; }));
    const testing::ReceivedMail m = smtp.received()[0];
    EXPECT_TRUE(m.overTls);
    EXPECT_EQ(m.auth, "mailer:mail-pass");
    EXPECT_EQ(m.from, "accounts@korvo.test");
    EXPECT_EQ(m.to, "ann@example.org");
    EXPECT_NE(m.data.find("Subject: Verify your account"), std::string::npos) << m.data;
    EXPECT_NE(m.data.find("From: accounts@korvo.test"), std::string::npos);
    EXPECT_NE(m.data.find("open this link"), std::string::npos);
}

TEST_F(MailFixture, KeptWhenTheServerCannotEncryptOrIsNotTrusted) {
    struct Case {
        bool startTls;
        const char* refusal;
    };
    // Without STARTTLS on offer the refusal must name it; with it, the unknown certificate must be
    // the reason.
    for (const Case c : {Case{false, "STARTTLS"}, Case{true, "certificate"}}) {
        SCOPED_TRACE(c.refusal);
        testing::SmtpListener smtp(dir, c.startTls);
        BackendSettings s = settings(smtp.port());  // no CA file: the test's cert is unknown
        // Called directly because the text of the refusal is wanted; deliverQueued() below only
        // gives -1.
        EXPECT_NE(sendSmtp(s, "bob@example.org", "Subject: x\r\n\r\nkey\r\n").find(c.refusal),
                  std::string::npos);
        Outbox outbox(s.outboxDir, s.mailFrom);
        ASSERT_TRUE(outbox.send("bob@example.org", "Your reset key", "key"));
        Mailer mailer(s, false);
        EXPECT_EQ(mailer.deliverQueued(), -1);
        EXPECT_TRUE(smtp.received().empty());
        EXPECT_EQ(queued(), 1u) << "the message must wait in the outbox";
        // Empties the outbox for the next case, which again expects exactly one waiting message.
        for (const auto& e : fs::directory_iterator(dir / "outbox")) fs::remove(e.path());
    }
}

}  // namespace
}  // namespace backend
