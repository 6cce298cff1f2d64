#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include "net/curl.h"
#include "temp_folder.h"
#include "test_tls.h"

namespace zr::net {
namespace {

// Counts the opens of one file from the moment it is made. The kernel folds an open into the
// one before while that is unread, so count after each use of the file.
class OpenCounter {
  public:
    explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenCounter() { close(fd_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    int opens() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            count_ += static_cast<int>(got / static_cast<ssize_t>(sizeof(inotify_event)));
        }
        return count_;
    }

  private:
    int fd_;
    int count_ = 0;
};

class SystemCertificates : public testing::Test {
  protected:
    void SetUp() override {
        ensure_curl_initialized();
        certificates_ = make_test_certificates(folder_.path());
        server_ = start_tls_server(certificates_, "ok", "text/plain");
    }

    // One GET on a new connection and a handle of its own, as the program's client makes them,
    // with the test's authority as the certificate bundle.
    long get(CURLM* multi, bool once) {
        CurlEasy easy(curl_easy_init());
        const std::string url = server_->url("/");
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_CAINFO, certificates_.ca_file.c_str());
        if (once) {
            read_system_certificates_once(easy.get());
        }
        curl_multi_add_handle(multi, easy.get());
        for (int running = 1; running > 0;) {
            curl_multi_perform(multi, &running);
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi, easy.get());
        return status;
    }

    // How often six connections of one multi handle, one after another, read the bundle.
    int bundle_reads_for_six_connections(bool once) {
        CurlMulti multi(curl_multi_init());
        OpenCounter counter(certificates_.ca_file.string());
        int opens = 0;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(get(multi.get(), once), 200);
            opens = counter.opens();
        }
        return opens;
    }

    TempFolder folder_;
    TestCertificates certificates_;
    std::unique_ptr<LoopbackServer> server_;
};

TEST_F(SystemCertificates, AreReadOnceForTheConnectionsOfOneMultiHandle) {
    EXPECT_EQ(bundle_reads_for_six_connections(true), 1);
}

TEST_F(SystemCertificates, AreReadForEachConnectionWhereTheFolderIsReadAsWell) {
    CurlEasy probe(curl_easy_init());
    char* folder = nullptr;
    curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &folder);
    if (folder == nullptr) {
        GTEST_SKIP() << "this libcurl reads no certificate folder of its own";
    }
    EXPECT_EQ(bundle_reads_for_six_connections(false), 6);
}

}  // namespace
}  // namespace zr::net
