#pragma once
// "Http_HttpObserver": the placeholder observer class that the network
// manager registers with the download components. A static class, version
// "1.0.0", without methods; its instance is the interface name
// "IHttpObserverObject", and its release and message callbacks answer 1.

// Registers the class; 1 when registered.
int RegisterHttpObserverComponent();
