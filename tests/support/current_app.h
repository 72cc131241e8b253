#pragma once
// Makes an application current in the engine state for the life of the
// object (the engine state is made when missing and destroyed again when
// this made it).
namespace testsupport {

class CurrentApp {
public:
    explicit CurrentApp(const char* name);
    ~CurrentApp();
    CurrentApp(const CurrentApp&) = delete;
    CurrentApp& operator=(const CurrentApp&) = delete;

private:
    bool madeEngine_;
};

}  // namespace testsupport
