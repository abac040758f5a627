#include "tests/support/plain_http.h"
#include "tests/support/standin.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tolvin::test
{
namespace
{
    int portOf (const std::string& base)
    {
        return std::stoi (base.substr (base.rfind (':') + 1));
    }

    // Verifies the server's certificate for the address, trusting only
    // trustedFile when given, else the system's roots; the verification
    // result (X509_V_OK when the handshake went through verified).
    long verifyServer (const std::string& host, int port, const juce::File* trustedFile)
    {
        std::unique_ptr<SSL_CTX, decltype (&SSL_CTX_free)> context (SSL_CTX_new (TLS_client_method()), SSL_CTX_free);
        if (trustedFile != nullptr)
            SSL_CTX_load_verify_locations (context.get(), trustedFile->getFullPathName().toRawUTF8(), nullptr);
        else
            SSL_CTX_set_default_verify_paths (context.get());
        SSL_CTX_set_verify (context.get(), SSL_VERIFY_NONE, nullptr);

        juce::StreamingSocket socket;
        if (! socket.connect (host, port, 5000))
            throw std::runtime_error ("cannot connect to " + host);
        std::unique_ptr<SSL, decltype (&SSL_free)> tls (SSL_new (context.get()), SSL_free);
        X509_VERIFY_PARAM_set1_ip_asc (SSL_get0_param (tls.get()), host.c_str());
        SSL_set_fd (tls.get(), socket.getRawSocketHandle());
        if (SSL_connect (tls.get()) != 1)
            throw std::runtime_error ("no TLS handshake with " + host);
        const long result = SSL_get_verify_result (tls.get());
        SSL_shutdown (tls.get());
        return result;
    }

    struct ServiceCase
    {
        const char* name;
        const char* prefix;
        const char* suffix;
    };

    constexpr ServiceCase serviceCases[] = {
        { "api", "http://127.0.0.1:", "/api/v1" },
        { "accounts", "http://127.0.0.2:", "/api/v1" },
        { "files", "http://127.0.0.3:", "" },
        { "update", "http://127.0.0.4:", "" },
        { "control", "http://127.0.0.1:", "/_standin" },
    };
} // namespace

TEST (Standin, EachServiceHasABaseOnItsOwnLoopbackAddress)
{
    Standin standin;
    for (const auto& c : serviceCases)
    {
        SCOPED_TRACE (c.name);
        const auto base = standin.base (c.name);
        EXPECT_EQ (base.rfind (c.prefix, 0), 0u) << base;
        EXPECT_TRUE (juce::String (base).endsWith (c.suffix)) << base;
    }
    EXPECT_EQ (portOf (standin.api()), portOf (standin.base ("control")));
    EXPECT_THROW (standin.base ("api_https"), std::out_of_range);

    const auto reply = plainHttpExchange (standin.api() + "/status", "GET");
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (juce::JSON::parse (reply.body)["status"].toString(), "pass");
}

TEST (Standin, WritesTheSampleCatalogueOnlyWhenAsked)
{
    Standin withSample;
    EXPECT_TRUE (withSample.dataFolder().getChildFile ("catalogue.json").existsAsFile());
    EXPECT_TRUE (withSample.dataFolder().getChildFile ("update/latest/manifest.json").existsAsFile());

    Standin without (Standin::Options { .sample = false });
    EXPECT_FALSE (without.dataFolder().getChildFile ("catalogue.json").exists());
}

TEST (Standin, AFaultHitsTheCountedRequestsItMatchesAndTheLogShowsEveryRequest)
{
    Standin standin;
    standin.addFault ({ .kind = "status",
                        .path = "/api/v1/status",
                        .method = "GET",
                        .count = 1,
                        .parameters = { { "status", 503 }, { "body", "busy" } } });

    const auto faulty = plainHttpExchange (standin.api() + "/status?a=1%202", "GET", {}, { "X-Probe: one" });
    const auto other = plainHttpExchange (standin.api() + "/status", "POST", "k=v",
                                          { "Content-Type: application/x-www-form-urlencoded" });
    const auto healthy = plainHttpExchange (standin.api() + "/status", "GET");
    EXPECT_EQ (faulty.status, 503);
    EXPECT_EQ (faulty.body, "busy");
    EXPECT_EQ (other.status, 404) << "a POST is not what the fault names, and /status takes only GET";
    EXPECT_EQ (healthy.status, 200) << "the fault was counted out";

    const auto seen = standin.requests();
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[0].service, "api");
    EXPECT_EQ (seen[0].method, "GET");
    EXPECT_EQ (seen[0].path, "/api/v1/status");
    EXPECT_EQ (seen[0].query, "a=1%202");
    EXPECT_EQ (seen[0].header ("x-PROBE"), "one");
    EXPECT_EQ (seen[0].header ("Authorization"), std::nullopt);
    EXPECT_EQ (seen[1].body, "k=v");
    EXPECT_EQ (seen[1].bodyLength, 3);

    standin.clearLog();
    EXPECT_TRUE (standin.requests().empty());

    // A binary body, such as an uploaded archive, is logged with its NUL bytes.
    const std::string binary ("PK\0\x03", 4);
    plainHttpExchange (standin.files() + "/upload/unknown", "PUT", binary,
                       { "Content-Type: application/octet-stream" });
    const auto uploads = standin.requests();
    ASSERT_EQ (uploads.size(), 1u);
    EXPECT_EQ (uploads[0].header ("Content-Type"), "application/octet-stream");
    EXPECT_EQ (uploads[0].body, binary);
    standin.clearLog();

    standin.addFault ({ .kind = "status", .parameters = { { "status", 500 } } });
    EXPECT_EQ (plainHttpExchange (standin.files() + "/anything", "GET").status, 500);
    standin.clearFaults();
    EXPECT_EQ (plainHttpExchange (standin.api() + "/status", "GET").status, 200);
}

TEST (Standin, AnUnknownFaultKindIsRefused)
{
    Standin standin;
    EXPECT_THROW (standin.addFault ({ .kind = "no-such-fault" }), std::runtime_error);
}

TEST (Standin, TheAccessTokenItHandsOutOpensTheApi)
{
    Standin standin;
    EXPECT_EQ (plainHttpExchange (standin.api() + "/users/whoami", "GET").status, 401);
    const auto reply = plainHttpExchange (standin.api() + "/users/whoami", "GET", {},
                                          { "Authorization: Bearer " + standin.accessToken() });
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (juce::JSON::parse (reply.body)["email"].toString(), "ada@example.com");
}

TEST (Standin, StoppedItRefusesConnections)
{
    Standin standin;
    const auto api = standin.api();
    standin.stop();
    EXPECT_THROW (plainHttpExchange (api + "/status", "GET"), std::runtime_error);
    standin.stop();
}

TEST (Standin, AServerThatCannotStartIsReported)
{
    try
    {
        Standin standin (Standin::Options { .arguments = { "--tls-cert", "only-half.pem" } });
        FAIL() << "started";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_TRUE (juce::String (e.what()).contains ("ended before it listened")) << e.what();
    }
}

TEST (TestCertificate, ItsHttpsListenersVerifyWithItAsTheOnlyTrustedRootAndFailWithoutIt)
{
    Standin standin (Standin::Options { .https = true });
    const auto& trusted = standin.certificate().certificateFile();
    for (const auto* name : { "api_https", "accounts_https", "files_https", "update_https" })
    {
        SCOPED_TRACE (name);
        const auto base = standin.base (name);
        const auto host = base.substr (8, base.rfind (':') - 8);
        EXPECT_EQ (verifyServer (host, portOf (base), &trusted), X509_V_OK);
        EXPECT_EQ (verifyServer (host, portOf (base), nullptr), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    }
}

TEST (TestCertificate, EachIsFreshAndNamesNoOtherHost)
{
    TestCertificate first, second;
    EXPECT_NE (first.certificateFile().loadFileAsString(), second.certificateFile().loadFileAsString());
    EXPECT_TRUE (first.keyFile().loadFileAsString().startsWith ("-----BEGIN PRIVATE KEY-----"));

    Standin standin (Standin::Options { .https = true });
    const auto base = standin.base ("api_https");
    const auto& trusted = standin.certificate().certificateFile();
    EXPECT_NE (verifyServer ("127.0.0.1", portOf (base), &first.certificateFile()), X509_V_OK)
        << "a certificate of another key is not the server's";
    EXPECT_EQ (verifyServer ("127.0.0.1", portOf (base), &trusted), X509_V_OK);
}
} // namespace tolvin::test
