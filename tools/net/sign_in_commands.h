#pragma once

#include <string>

namespace tolvin::tools
{
/** How `tolvin-net signin` finds the account service's answer. */
struct SignInOptions
{
    bool silent = false;     ///< only the stored token, never the browser
    bool scripted = false;   ///< follow the page without a person (the stand-in's auto-approval)
    std::string redirect {}; ///< an "app.tolvin://oidc/cb" redirect given on the command line
};

/** Signs in and prints "Signed in; refresh in N s"; returns the exit code
    (0 signed in, 1 not, 2 for a line on standard input that is no redirect). */
int signIn (const SignInOptions& options);

/** Signs in silently, signs out revoking both tokens, waits for their first
    answers and prints "Signed out"; returns the exit code. */
int signOut();
} // namespace tolvin::tools
