/*
 * Passes a command's answer to its channel at most once: resolve and reject test and set one
 * shared flag, so the first of them wins and later calls from copies of the call do nothing.
 */
#include <atomic>

#include "shell/shell.hpp"

namespace shell {

CommandCall::CommandCall(std::string name, Json args, std::string window_label, std::shared_ptr<Channel> channel)
    : name_(std::move(name)),
      args_(std::move(args)),
      window_label_(std::move(window_label)),
      channel_(std::move(channel)),
      answered_(std::make_shared<std::atomic_flag>()) {}

void CommandCall::resolve(const Json& value) const {
  if (!answered_->test_and_set()) channel_->resolve(value);
}

void CommandCall::reject(const std::string& error) const {
  if (!answered_->test_and_set()) channel_->reject(error);
}

bool CommandCall::answered() const { return answered_->test(); }

}  // namespace shell
