#pragma once

class Database;
class SmsCodes;
class Tokens;

// What the modules share: the one database and the services over it. Everything runs on the
// event loop of the service, so none of it is locked.
struct ServiceContext {
    Database& db;
    Tokens& tokens;
    SmsCodes& sms;
};
