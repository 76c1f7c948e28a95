// The live state of the engine, with the users of this installation that
// have no phone registered.
#include "core/DBInterface.h"
#include "records/UserList.h"

TEngineStatus TDBInterface::QueryEngineStatus(const TServerLogin& login, TTransferResult& result)
{
    TEngineStatus st = EngineStatus::Query({WorkingDir(), ProgressForm, {}}, login, result);
    if (!result.Ok) return st;
    QStringList extensions;
    if (Users)
        for (int i = 0; i < Users->Count(); ++i) extensions << QString::number(Users->Items(i)->Extension);
    st.MarkUnregistered(extensions);
    return st;
}
