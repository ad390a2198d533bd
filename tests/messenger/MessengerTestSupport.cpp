// The subscriptions controller's fixture, built into this program too.
#include "controller/ControllerTestSupport.cpp"
