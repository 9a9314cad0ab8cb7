#pragma once
// A test fixture with the local stand-in serving a release directory signed by a key
// of the test's own, and a small program installed in a temporary prefix.
#include <gtest/gtest.h>

#include "release_fixture.hpp"
#include "revlane/updater/release.hpp"
#include "standin.hpp"

namespace revlane::testing {

class SignedReleaseTest : public ::testing::Test {
protected:
    static Standin& standin() {
        static Standin instance;
        return instance;
    }
    static SigningKey& key() {
        static TempDir dir("revlane-release-key");
        static SigningKey instance(dir.path() / "key");
        return instance;
    }

    void SetUp() override {
        standin().reset();
        standin().serve_releases(m_releases.path().string());
        m_program = install_program(m_prefix.path(), "0.0.1");
    }

    std::string endpoint() const { return standin().releases_url() + "latest.json"; }

    // Publishes the release for this platform unless the release names another.
    void publish(ReleaseSpec spec) {
        if (spec.target.empty()) spec.target = updater::current_target();
        publish_release(m_releases.path(), standin().releases_url(), key(), spec);
    }

    TempDir m_releases{"revlane-releases"};
    TempDir m_prefix{"revlane-prefix"};
    std::filesystem::path m_program;
};

}  // namespace revlane::testing
