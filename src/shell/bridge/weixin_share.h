#pragma once
// The messaging-app share behind the application manager's "share to the
// messaging app". No share client exists on the desktop, so the request is
// built as the phone builds it and only logged; nothing is sent and no
// result reaches the page.
#include <string>

class WeixinShare {
public:
    // The request the share would send: a media message (title, text as
    // description, thumbnail, web page address) when an image path is given,
    // else a text message; scene 1 is the timeline, 0 a chat.
    struct Request {
        bool media = false;
        std::string url, title, description, text;
        std::string thumbnail;  // host path, or the bundled icon's name
        int scene = 0;
    };

    // Builds the request and logs it; false, as no share client takes it.
    bool shareContent(const char* url, const char* title, const char* imagePath, const char* text,
                      int timeline);
    const Request& lastRequest() const { return request_; }

private:
    Request request_;
};

// The object of the latest share, kept until the next one (tests).
const WeixinShare* WeixinShare_Last();
