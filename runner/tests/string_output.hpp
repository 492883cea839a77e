#pragma once
// An output that keeps what is written, for our tests of reporters and logs.
#include <string>
#include <string_view>

#include "model/io.hpp"

namespace runner {

class StringOutput final : public Output {
public:
    IoStatus write(std::string_view bytes) override {
        text.append(bytes);
        return io_ok();
    }
    std::string text;
};

}  // namespace runner
