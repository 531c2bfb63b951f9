#!/usr/bin/env bash
# Agent session-start hook. This file also marks the directory that holds it as tarnwick's engine root:
# a freshly built build/tarnwick finds its rules, fixtures and skills by walking up to it.
# It will record the agent's session (model and session id) so that blocked commits can be attributed
# in the incident logs; until then it does nothing.
exit 0
