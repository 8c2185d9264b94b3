#pragma once
#include <string>
#include <string_view>

namespace korq::tools {

struct KeyPair {
  std::string certPem;
  std::string keyPem;
  std::string error;  // empty on success
};

// A fresh P-256 key and a certificate signed by itself for the IP address ip (subject CN
// and subjectAltName), valid from one hour ago for one day.
KeyPair makeSelfSigned(std::string_view ip);

}  // namespace korq::tools
