#include "net/file_downloader.h"

#include "foundation/logging.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/network_errors.h"
#include "tests/net/curl_context_fixture.h"
#include "tests/net/file_downloader_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

namespace tolvin::test
{
namespace
{
    /** A context whose requests wait until the test answers them, on the test's thread. */
    class ScriptedContext : public HttpContext
    {
    public:
        struct Exchange
        {
            HttpRequest request;
            ReplyCallback callback;
        };

        void send (HttpRequest&& request, ReplyCallback callback, std::stop_token) override
        {
            pending.push_back ({ std::move (request), std::move (callback) });
        }

        HttpReply sendSync (HttpRequest&&) override
        {
            ADD_FAILURE() << "the downloader only sends";
            return makeCancelledReply();
        }

        void setBearerToken (std::string_view, std::string_view) override {}

        /** The oldest request not yet answered, or nothing. */
        std::optional<Exchange> take()
        {
            if (pending.empty())
                return std::nullopt;
            auto oldest = std::move (pending.front());
            pending.pop_front();
            return oldest;
        }

        std::size_t unanswered() const { return pending.size(); }

    private:
        std::deque<Exchange> pending;
    };

    HttpReply replyOf (std::error_code error, std::int32_t status, std::int64_t contentLength = -1)
    {
        HttpReply reply;
        reply.error = error;
        reply.status = status;
        reply.contentLength = contentLength;
        return reply;
    }

    /** A downloader over a scripted context, downloading into a fresh folder. */
    class ScriptedDownload : public ::testing::Test
    {
    protected:
        /** Whatever a failed test left unanswered ends, so the downloader can go. */
        void TearDown() override
        {
            while (auto exchange = http.take())
                exchange->callback (makeCancelledReply());
            downloader.reset();
        }

        /** Starts the download of "file.bin"; its result lands in result. */
        void start (bool allowRetry, std::optional<std::string> digestOf = {})
        {
            FileDownloader::Request request;
            request.url = CurlUrl ("https://files.test/file.bin");
            request.destination = destination;
            request.verifySha256 = digestOf.has_value();
            if (digestOf)
                request.expectedSha256 = sha256 (digestOf->data(), digestOf->size()).value();
            request.onComplete = [this] (FileDownloader::Result r) { result = r; };
            downloader->download (std::move (request), allowRetry);
        }

        /** Answers the oldest request, which must have the method. */
        void answer (HttpRequest::Method method, HttpReply reply, const std::string& body = {})
        {
            auto exchange = http.take();
            ASSERT_TRUE (exchange.has_value()) << "no request to answer";
            ASSERT_EQ (exchange->request.method, method);
            if (! body.empty())
            {
                ASSERT_EQ (exchange->request.onData (body.data(), body.size(), 0, 0), body.size());
            }
            exchange->callback (std::move (reply));
        }

        TempFolder folder;
        const juce::File destination = folder / "file.bin";
        LogCapture cloudLog { getCloudLogger() };
        ScriptedContext http;
        WorkerThreadPool pool { 1 };
        DownloadsRecord record { folder / "downloads.json" };
        std::optional<FileDownloader::Result> result;
        std::optional<FileDownloader> downloader { std::in_place, http, pool, record };
    };

    struct RetryCase
    {
        const char* what;
        HttpReply failure;
        bool allowRetry;
        bool retried;
    };

    class RetryRule : public ScriptedDownload, public ::testing::WithParamInterface<RetryCase>
    {
    };

    // Failures that another attempt would only repeat, or that ended the
    // request on purpose, end the download at once; any other is tried once more.
    TEST_P (RetryRule, TriesOnceMoreOnlyWhatAnotherAttemptCouldMend)
    {
        const auto& param = GetParam();
        start (param.allowRetry);
        answer (HttpRequest::Method::Head, param.failure);
        if (param.retried)
        {
            EXPECT_FALSE (result.has_value()) << "a retried download reports nothing yet";
            EXPECT_TRUE (cloudLog.contains ("Download: Retrying https://files.test/file.bin to "));
            answer (HttpRequest::Method::Head, param.failure);
        }
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (std::get<std::error_code> (*result), param.failure.outcome());
        EXPECT_EQ (http.unanswered(), 0u) << "nothing more was sent";
        EXPECT_TRUE (cloudLog.contains ("Download: Failed, won't retry ("));
    }

    INSTANTIATE_TEST_SUITE_P (
        Failures, RetryRule,
        ::testing::Values (
            RetryCase { "a time-out", replyOf (curlError (CURLE_OPERATION_TIMEDOUT), HttpReply::noStatus), true,
                        false },
            RetryCase { "an unresolved host", replyOf (curlError (CURLE_COULDNT_RESOLVE_HOST), HttpReply::noStatus),
                        true, false },
            RetryCase { "a cancelled request", makeCancelledReply(), true, false },
            RetryCase { "408", replyOf ({}, 408), true, false }, RetryCase { "503", replyOf ({}, 503), true, false },
            RetryCase { "500", replyOf ({}, 500), true, true },
            RetryCase { "a refused connection", replyOf (curlError (CURLE_COULDNT_CONNECT), HttpReply::noStatus), true,
                        true },
            RetryCase { "500 where retrying is not allowed", replyOf ({}, 500), false, false }),
        NameFromWhat());

    struct ResultCase
    {
        const char* what;
        std::int64_t announced; ///< by the probe; -1: no size
        std::string body;       ///< what the transfer delivers
        HttpReply end;          ///< how the transfer ends
        const char* result;
        const char* logged; ///< nullptr: nothing particular
    };

    class ResultRule : public ScriptedDownload, public ::testing::WithParamInterface<ResultCase>
    {
    };

    // Without a digest the size decides, and with neither the transfer's own
    // success: what fails is never put in place.
    TEST_P (ResultRule, PutsInPlaceOnlyWhatPassedItsChecks)
    {
        const auto& param = GetParam();
        ASSERT_TRUE (destination.replaceWithText ("old"));
        start (false);
        answer (HttpRequest::Method::Head, replyOf ({}, 200, param.announced));
        answer (HttpRequest::Method::Get, param.end, param.body);

        ASSERT_TRUE (result.has_value());
        const auto installed = std::holds_alternative<FileDownloader::Outcome> (*result);
        EXPECT_EQ (describe (*result), param.result);
        EXPECT_EQ (destination.loadFileAsString(), installed ? juce::String (param.body) : "old");
        if (param.logged != nullptr)
        {
            EXPECT_TRUE (cloudLog.contains (param.logged));
        }
    }

    INSTANTIATE_TEST_SUITE_P (
        Answers, ResultRule,
        ::testing::Values (
            ResultCase { "the announced size", 4, "abcd", replyOf ({}, 206), "Complete", "Download: Complete: " },
            ResultCase { "fewer bytes than announced", 4, "ab", replyOf ({}, 206), "Checksum mismatch",
                         "Download: Corrupt file (expected 4 bytes, got 2 bytes): " },
            ResultCase { "no size announced", -1, "ab", replyOf ({}, 200), "Complete", nullptr },
            ResultCase { "no size and a transfer that broke off", -1, "ab",
                         replyOf (curlError (CURLE_PARTIAL_FILE), 200), "Transferred a partial file", nullptr }),
        NameFromWhat());

    // An answer that goes on past its announced size cannot be the file: the
    // byte past it ends the download, with no other attempt to fill the disk.
    TEST_F (ScriptedDownload, AnAnswerLongerThanAnnouncedEndsAtItsSize)
    {
        start (true);
        answer (HttpRequest::Method::Head, replyOf ({}, 200, 4));
        auto exchange = http.take();
        ASSERT_TRUE (exchange.has_value());
        EXPECT_EQ (exchange->request.onData ("abcd", 4, 0, 0), 4u);
        EXPECT_EQ (exchange->request.onData ("e", 1, 0, 4), 0u) << "the byte past the size is refused";
        exchange->callback (replyOf (curlError (CURLE_WRITE_ERROR), 200));

        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (describe (*result), "Checksum mismatch");
        EXPECT_EQ (http.unanswered(), 0u) << "no other attempt";
        EXPECT_TRUE (cloudLog.contains ("Download: More bytes than the 4 announced: "));
        EXPECT_FALSE (destination.exists());
    }

    // A server that answers every request later than asked is asked once more
    // from byte 0, then given up on rather than asked for ever.
    TEST_F (ScriptedDownload, AnAnswerThatStartsLateAgainFromZeroFails)
    {
        start (true);
        answer (HttpRequest::Method::Head, replyOf ({}, 200, 10));
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            auto exchange = http.take();
            ASSERT_TRUE (exchange.has_value()) << "attempt " << attempt;
            EXPECT_EQ (exchange->request.resumeFrom, 0);
            EXPECT_EQ (exchange->request.onData ("fghij", 5, 5, 0), 0u);
            exchange->callback (replyOf (curlError (CURLE_WRITE_ERROR), 206));
        }

        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (describe (*result), "Checksum mismatch");
        EXPECT_EQ (http.unanswered(), 0u) << "no third attempt";
        EXPECT_TRUE (cloudLog.contains ("Download: Answer starts at byte 5 instead of 0 again: "));
    }

    // A pause while the probe is out: whatever the probe's answer, nothing is
    // put in place and the part file stays for a later resume.
    TEST_F (ScriptedDownload, APausedProbeEndsCancelledAndLeavesThePartFile)
    {
        const auto partFile = FileDownloader::partFileOf (destination);
        ASSERT_TRUE (partFile.replaceWithText ("abcd"));
        downloader->cancel (destination);
        EXPECT_TRUE (cloudLog.contains ("Download: Can't cancel non-existent download: "
                                        + destination.getFullPathName().toStdString()));

        start (true);
        downloader->cancel (destination);
        answer (HttpRequest::Method::Head, makeCancelledReply());

        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (describe (*result), "Cancelled");
        EXPECT_FALSE (destination.exists());
        EXPECT_EQ (partFile.loadFileAsString(), "abcd");
        EXPECT_EQ (http.unanswered(), 0u);
    }

    // Every transfer asks for a range, also from 0, and gives up only after
    // 45 s below the low-speed limit.
    TEST_F (ScriptedDownload, TheTransferAsksForARangeAndAllowsAFortyFiveSecondStall)
    {
        start (true);
        answer (HttpRequest::Method::Head, replyOf ({}, 200, 4));
        auto transfer = http.take();
        ASSERT_TRUE (transfer.has_value());
        EXPECT_EQ (transfer->request.method, HttpRequest::Method::Get);
        EXPECT_EQ (transfer->request.resumeFrom, std::optional<std::int64_t> (0));
        EXPECT_EQ (transfer->request.lowSpeedTime, 45);
        transfer->callback (makeCancelledReply());
    }
} // namespace
} // namespace tolvin::test
