#include "core/vault.hpp"

#include <future>
#include <memory>
#include <thread>

namespace revlane {

StartupToken read_token_bounded(std::function<expected<std::optional<std::string>, VaultError>()> read,
                                std::chrono::milliseconds bound) {
    auto promise = std::make_shared<std::promise<expected<std::optional<std::string>, VaultError>>>();
    auto future = promise->get_future();
    std::thread([promise, read = std::move(read)] { promise->set_value(read()); }).detach();
    if (future.wait_for(bound) != std::future_status::ready)
        return {std::nullopt, "the credential store did not answer within " + std::to_string(bound.count()) + " ms"};
    auto result = future.get();
    if (!result) return {std::nullopt, result.error().text()};
    return {std::move(*result), std::nullopt};
}

}  // namespace revlane
