#pragma once

class AuthHandler;
class SubscribeHandler;
class service;

// Start-up step of an instance relaunched elevated with "--tun-enabled": once the application
// may be used and the sign-in state is settled, it resumes the connection the user asked for
// before the relaunch, in TUN mode, or drops it. Runs once; the handler listens to the account's
// initialising and signed-in changes and to the subscription list's arrival.
void armPendingTunResume(service &controller, AuthHandler &auth, SubscribeHandler &subscribe);
