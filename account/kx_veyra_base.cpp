// Shortcut from any account feature to the account data object.
#include "account/kx_veyra_base.h"

#include "account/kx_data_base.h"

kx_DataBase* kx_VeyraBase::DataBase() const { return kx_DataBase::Instance(); }
