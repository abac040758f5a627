#pragma once

#include <nlohmann/json.hpp>

namespace tolvin::test
{
/** One element of the library list that reads, every optional key given. */
inline nlohmann::json ownedElement()
{
    return nlohmann::json::parse (R"({
        "product": {
            "id": "3c1f9a2e-6d4b-4f7a-8e2c-9b0a1d2c3e4f", "name": "Aurora Keys", "bundle_id": "com.tolvin.aurorakeys",
            "icon_url": "http://files.test/aurora.png", "url": "https://tolvin.example/aurora",
            "company": { "id": "0b7d5c1e-8f2a-4e6b-b1c9-3a4d5e6f7a8b", "name": "Tolvin Audio",
                         "logo_url": "http://files.test/tolvin.png", "homepage_url": "https://tolvin.example" }
        },
        "iteration": {
            "id": "7e2d4c6a-1b3f-4a5e-9c8d-2f1e0d9c8b7a", "version_string": "2.1.0", "platforms": ["linux_x64"],
            "released_at": "2026-01-01T00:00:00Z", "artifact_types": ["content", "executable"], "tier": "stable"
        },
        "artifacts": [ {
            "id": "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d",
            "sha256": "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF",
            "size": 65536, "destination_path": "Aurora Keys/Samples.bin", "is_executable": false,
            "platform": "any", "category": "content"
        } ]
    })");
}

/** One element of the discover list that reads: the owned element's product and iteration. */
inline nlohmann::json discoverElement()
{
    const auto owned = ownedElement();
    return { { "products", { owned["product"] } }, { "iterations", { owned["iteration"] } } };
}
} // namespace tolvin::test
