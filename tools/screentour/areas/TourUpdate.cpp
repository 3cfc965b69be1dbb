#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourUpdate(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
