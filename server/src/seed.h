#pragma once
#include <string>

namespace lumora::server {

class Connection;

struct DemoLogin {
    std::string username;
    std::string role;
};

// Fills an empty database with one demo shop. Returns false (and changes
// nothing) when the database already holds a shop.
bool seedDemo(Connection &c, const std::string &password, int customers);

} // namespace lumora::server
