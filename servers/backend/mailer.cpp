// SMTP through libcurl. Curl speaks the dialogue; we give it the envelope, the message and
// the security rules: TLS always (STARTTLS on smtp://, TLS from the start on smtps://), the
// server's certificate checked.
#include "servers/backend/mailer.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace backend {

namespace {

namespace fs = std::filesystem;

// New mail is looked for this often; after a failed delivery the wait doubles up to the
// longest, so a server that is away is not asked every few seconds.
constexpr auto kLookEvery = std::chrono::seconds(2);
constexpr auto kLongestWait = std::chrono::seconds(300);

// The text is held by reference, so the message must outlive the transfer. `at` counts the bytes
// already handed over and never passes text.size().
struct Upload {
    const std::string& text;
    std::size_t at = 0;
};

// Curl calls this whenever it wants more of the message, and a return of 0 tells it the text has
// ended. With room for 16384 bytes a call, a message of 40000 bytes goes out as 16384, 16384 and
// 7232, then 0.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, up->text.size() - up->at);
    std::copy_n(up->text.data() + up->at, n, buffer);
    up->at += n;
    return n;
}

// The address of the message's "To:" header.
std::string recipientOf(const std::string& message) {
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);) {
        // getline leaves the CR of a CRLF ending in place. Without this the blank line after the
        // headers would not look empty, the search would run on into the body, and the address
        // would end in a CR.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;  // end of the headers
        // The match is exact, capitals and space included, and the rest of the line is returned
        // unchanged. sendSmtp puts it between angle brackets, so the header has to hold a bare
        // address.
        if (line.rfind("To: ", 0) == 0) return line.substr(4);
    }
    return {};
}

}  // namespace

// Curl's progress callback: any non-zero result makes it abandon the transfer, which
// curl_easy_perform then reports as an error. A null flag never cancels.
int abortWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
    return flag && flag->load() ? 1 : 0;
}

std::string sendSmtp(const BackendSettings& s, const std::string& to, const std::string& message,
                     const std::atomic<bool>* cancel) {
    CURL* curl = curl_easy_init();
    if (!curl) return "libcurl could not start";
    char error[CURL_ERROR_SIZE] = {};
    Upload upload{message};
    // Curl does not copy this list, so it is freed only after the transfer has ended.
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    const std::string from = "<" + s.mailFrom + ">";
    curl_easy_setopt(curl, CURLOPT_URL, s.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Makes the transfer fail when the server offers no TLS, instead of carrying on in plain text
    // with the password.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // When set, this file takes the place of curl's default certificate authorities; when empty,
    // the defaults stay in force.
    if (!s.smtpCaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s.smtpCaFile.c_str());
    if (!s.smtpUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, s.smtpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, s.smtpPassword.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps curl from using signals for its timeouts, which is unsafe in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (cancel) {
        // Curl leaves progress reports off by default, and without this line it would never call
        // abortWhenCancelled.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return {};
    // Curl does not fill the buffer for every failure, so the general text for the code stands in.
    // The result must not be empty here, because callers read empty as accepted.
    return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
}

Mailer::Mailer(const BackendSettings& settings, bool background) : settings_(settings) {
    if (settings_.smtpUrl.empty()) return;
    // The static runs the global set-up once per process however many mailers are made, and before
    // this one's thread can use curl.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
    if (background) thread_ = std::thread([this] { loop(); });
}

Mailer::~Mailer() {
    // Two flags, because the thread may be in either of two places: cancel_ ends a transfer under
    // way, stopping_ ends the wait between rounds.
    cancel_.store(true);
    {
        // Setting the flag under the mutex keeps it from slipping in between the loop's check and
        // its sleep, where the notify would be lost.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string Mailer::describe() const {
    if (settings_.smtpUrl.empty())
        return "mail: written to the outbox " + settings_.outboxDir +
               " (no smtp_url set: nothing is sent)";
    return "mail: sent through " + settings_.smtpUrl +
           (settings_.smtpUrl.rfind("smtp://", 0) == 0 ? " (STARTTLS required)" : " (TLS)") +
           ", queued in the outbox " + settings_.outboxDir;
}

int Mailer::deliverQueued() {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty round instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(settings_.outboxDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(".eml") && name[0] != '.')
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());  // oldest first: the names start with the time
    int sent = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string message((std::istreambuf_iterator<char>(in)), {});
        const std::string to = recipientOf(message);
        // A message without a recipient is passed over and does not count as a failure, so it
        // neither holds back the others nor lengthens the wait.
        if (to.empty()) {
            spdlog::warn("mail {}: no To: header, left in the outbox", file.filename().string());
            continue;
        }
        if (const std::string why = sendSmtp(settings_, to, message, &cancel_); !why.empty()) {
            // The server is away or refuses us: the rest would fare no better now.
            spdlog::warn("mail to {} not sent ({}); kept in the outbox, tried again later", to,
                         why);
            return -1;
        }
        // Removed only once the server has accepted it: a crash between the two steps sends the
        // message twice rather than losing it.
        fs::remove(file, ec);
        ++sent;
        spdlog::info("mail to {} sent", to);
    }
    return sent;
}

void Mailer::loop() {
    std::unique_lock lock(mutex_);
    std::chrono::seconds wait = kLookEvery;
    while (!stopping_) {
        // Delivery runs without the mutex, since one message may take up to a minute and the
        // destructor needs the lock to ask for a stop.
        lock.unlock();
        const bool failed = deliverQueued() < 0;
        lock.lock();
        // Failures in a row give waits of 4, 8, 16, 32, 64, 128 and 256 seconds, then 300 from
        // there on; one good round, even an empty one, returns to 2.
        wait = failed ? std::min(wait * 2, kLongestWait) : kLookEvery;
        wake_.wait_for(lock, wait, [this] { return stopping_; });
    }
}

}  // namespace backend
