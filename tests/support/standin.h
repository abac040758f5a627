#pragma once

#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvin::test
{
/** One request as the stand-in of the web services saw it. */
struct StandinRequest
{
    std::string service; ///< "api", "accounts", "files" or "update"
    std::string method;
    std::string path;                                         ///< without the query
    std::string query;                                        ///< as sent, without the "?"
    std::vector<std::pair<std::string, std::string>> headers; ///< names as sent
    std::string body;                                         ///< decoded as UTF-8, cut at 1 MiB
    juce::int64 bodyLength = 0;                               ///< the whole body's length in bytes

    /** The value of the header of that name in any letter case, if it was sent. */
    std::optional<std::string> header (std::string_view name) const;
};

/** A fault the stand-in puts on the requests it matches; the kinds and their
    parameters are listed in tools/standin/README.md. */
struct StandinFault
{
    std::string kind {};
    std::string path {};    ///< the path without the query; empty: every path; a trailing '*' matches a prefix
    std::string method {};  ///< empty: every method
    std::string service {}; ///< "api", "accounts", "files", "update"; empty: every service
    int count = 0;          ///< how many requests it hits before it goes; 0: until cleared
    std::map<std::string, juce::var> parameters {}; ///< e.g. {"after", 100} for "drop"
};

/** The local stand-in of the web services (tools/standin/server.py) in a child
    process: every service on a free port of its own loopback address, sign-ins
    approved at once, a data folder of its own. The server ends with this
    object, or with the test process. */
class Standin
{
public:
    struct Options
    {
        bool sample = true; ///< write the sample catalogue into the data folder first
        bool https = false; ///< add HTTPS listeners with a fresh self-signed certificate
        /** Further command-line options, such as "--machine-dir DIR", the folder
            the sample installers write below (baked in when the sample is written),
            or "--sign-key PEM --sign-cert PEM", which sign the sample executables. */
        std::vector<std::string> arguments {};
    };

    /** Starts the server and waits until it listens. Throws std::runtime_error
        when it does not start. */
    explicit Standin (Options options);
    Standin();
    ~Standin();

    /** A base URL the server printed: "api", "accounts", "files", "update",
        "control", and with Options::https "api_https" and so on. Throws
        std::out_of_range for a name it did not print. */
    std::string base (const std::string& name) const;
    std::string api() const { return base ("api"); }
    std::string accounts() const { return base ("accounts"); }
    std::string files() const { return base ("files"); }
    std::string update() const { return base ("update"); }

    /** The data folder: catalogue.json, files/, update/ and uploads/. */
    const juce::File& dataFolder() const noexcept { return data.get(); }

    /** The self-signed certificate of the HTTPS listeners (Options::https). */
    const TestCertificate& certificate() const;

    /** Ends the server, so its ports refuse connections; nothing when it has
        already ended. */
    void stop();

    void addFault (const StandinFault& fault) const;
    void clearFaults() const;
    /** Every request seen since the start or the last clearLog, oldest first. */
    std::vector<StandinRequest> requests() const;
    void clearLog() const;
    /** A fresh access token that the web API accepts, without a sign-in. */
    std::string accessToken() const;

private:
    std::string controlBody (const std::string& method, const std::string& name, const std::string& body = {}) const;
    juce::var control (const std::string& method, const std::string& name, const std::string& body = {}) const;

    TempFolder data;
    std::optional<TestCertificate> tls;
    pid_t pid = -1;
    juce::var bases;

    JUCE_DECLARE_NON_COPYABLE (Standin)
};
} // namespace tolvin::test
