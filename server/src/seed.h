#pragma once
#include <string>

namespace lumora::server {

class Connection;

// Fills an empty database with one demo shop. Returns false (and changes
// nothing) when the database already holds a shop.
bool seedDemo(Connection &c, const std::string &password, int customers);

// Creates an empty shop with its owner account (login name or e-mail) in an
// empty database. Returns false when the database already holds a shop.
bool createShop(Connection &c, const std::string &shopName, const std::string &ownerLogin, const std::string &password);

} // namespace lumora::server
