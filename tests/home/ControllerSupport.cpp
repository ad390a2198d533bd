// The subscriptions controller's test fixture, shared with the controller tests.
#include "controller/ControllerTestSupport.cpp"
