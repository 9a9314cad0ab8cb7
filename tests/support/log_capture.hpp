#pragma once
// Collects what is logged while it lives, for tests that check a log line.
#include <spdlog/sinks/ringbuffer_sink.h>

#include <string>
#include <vector>

#include "revlane/base/log.hpp"

namespace revlane::testing {

class LogCapture {
public:
    LogCapture() : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) { log::add_sink(m_sink); }
    ~LogCapture() { log::remove_sink(m_sink); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return m_sink->last_formatted(); }
    bool contains(const std::string& text) const {
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

}  // namespace revlane::testing
