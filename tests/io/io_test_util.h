// Small helpers the object-file tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::testing {

std::string readBytes(const std::string &path);
void writeBytes(const std::string &path, const std::string &bytes);

// The top-level chunks of an IFF file as "ID4" + data, in file order (empty when not IFF).
std::vector<std::string> topLevelChunks(const std::string &file);

// Building LightWave files byte by byte: big-endian fields, chunks (padded when odd) and a FORM.
std::string be2(unsigned v);
std::string be4(uint32_t v);
std::string f4(float v);
std::string s0(const std::string &text);
std::string chunk(const std::string &id, const std::string &data);
std::string form(const std::string &type, const std::string &chunks);

// Runs a shell command, returning its exit status and filling `output` with stdout and stderr.
int runCommand(const std::string &command, std::string &output);
bool haveProgram(const std::string &name);

} // namespace strewel::testing
