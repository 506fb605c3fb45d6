#pragma once
#include <exception>
#include <string>

// Base of the class library's exceptions: carries the formatted message.
class RWxmsg : public std::exception {
public:
    explicit RWxmsg(std::string message) : m_message(std::move(message)) { }

    const char* why() const { return m_message.c_str(); }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
