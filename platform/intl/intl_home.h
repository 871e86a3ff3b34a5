// intl_home.h - inside the internationalisation library: the home its
// exported intl_home falls back to when TABRIX is not set.  Not installed.
#ifndef INTL_HOME_H
#define INTL_HOME_H

// The default home (intl_home.cpp): the tree that came with this library,
// else the configured home; "" when there is none.  Worked out on the
// first call and kept for the process; safe from several threads.
const char *intl_default_home();

#endif
